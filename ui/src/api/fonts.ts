// The invoice fonts kept in the data folder's font cache.
import { defineCommands } from './client';

export const fontCommands = defineCommands({
  ensure_invoice_font_cached: ['fontId'],
});

/** Fetches a chosen PDF font into the cache (nothing for a font id outside the table). */
export const ensureInvoiceFontCached = (fontId: string) =>
  fontCommands.ensure_invoice_font_cached.call<null>({ fontId });
