// What a PDF export answers when asked for its notice: the written path and
// what the user should know about the PDF (why the logo is left out), or null.
export interface PdfExportAnswer {
  path: string;
  notice: string | null;
}
