// The appearance page's preview: the core's render of the sample invoice for
// the company record the page would store, drawn by the typesetter exactly
// as the PDF export draws it. One render runs at a time: changes made while
// it runs wait for it, and only the newest of them is drawn next, so quick
// changes (a slider, typing a colour) never queue up renders.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Company } from '../api/company';
import { renderInvoicePreview } from '../api/pdfExport';

export interface DrawnPreview {
  /** A data: address of the SVG picture of the pages. */
  image: string;
  /** False when the record's font is not in the font cache yet. */
  fontAvailable: boolean;
  /** The record the picture was drawn for. */
  record: Company;
}

export interface InvoicePreviewState {
  /** The newest picture the core answered; null until the first one. */
  drawn: DrawnPreview | null;
  /** The newest render failed (the picture, if any, is an older one). */
  failed: boolean;
}

export function useInvoicePreview(record: Company | null): InvoicePreviewState & { redraw: () => void } {
  const [state, setState] = useState<InvoicePreviewState>({ drawn: null, failed: false });
  const [round, setRound] = useState(0);
  const latest = useRef(record);
  latest.current = record;
  const wanted = useRef<Company | null>(null);
  const running = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const pump = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    try {
      while (wanted.current !== null && alive.current) {
        const next = wanted.current;
        wanted.current = null;
        try {
          const answer = await renderInvoicePreview(next);
          if (alive.current) {
            setState({ drawn: { image: answer.image, fontAvailable: answer.font_available, record: next }, failed: false });
          }
        } catch (error) {
          console.error('Failed to render the invoice preview:', error);
          if (alive.current) setState((current) => ({ ...current, failed: true }));
        }
      }
    } finally {
      running.current = false;
    }
  }, []);

  // A record of the same content is the same picture: only a change asks again.
  const key = record === null ? null : JSON.stringify(record);
  useEffect(() => {
    if (key === null || latest.current === null) return;
    wanted.current = latest.current;
    void pump();
  }, [key, round, pump]);

  const redraw = useCallback(() => setRound((n) => n + 1), []);
  return { ...state, redraw };
}
