// Receipts, the logo and other files kept in the data folder's attachments/.
import { defineCommands } from './client';

export const fileCommands = defineCommands({
  copy_attachment: ['sourcePath', 'purpose'],
  delete_attachment: ['relativePath'],
  get_attachment_path: ['relativePath'],
  get_logo_base64: ['relativePath'],
});

/**
 * Copies a chosen file into the data folder; resolves with its path there
 * ("attachments/…"). As a logo, a file the PDFs cannot use (above 10 MB) is
 * refused with the core's Dutch text.
 */
export const copyAttachment = (sourcePath: string, purpose?: 'logo') =>
  fileCommands.copy_attachment.call<string>({ sourcePath, purpose });
export const deleteAttachment = (relativePath: string) =>
  fileCommands.delete_attachment.call<null>({ relativePath });
/** The absolute path of a stored attachment, to hand to the opener. */
export const getAttachmentPath = (relativePath: string) =>
  fileCommands.get_attachment_path.call<string>({ relativePath });
/** A stored image as a data URL ("data:image/png;base64,…"), for showing the logo. */
export const getLogoBase64 = (relativePath: string) => fileCommands.get_logo_base64.call<string>({ relativePath });
