// The quote editor's load, its checks before a save and the writes that store its form and
// lines. Calls get_businesses, get_company, get_offerte_defaults, get_offerte_lines,
// create_offerte_with_lines and update_offerte; the core checks again and may refuse.
// Lines: domain/lineMath.ts.
import type { SetStateAction } from 'react';
import { getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { createOfferteWithLines, getOfferteDefaults, getOfferteLines, updateOfferte } from '../api/offertes';
import type { Offerte, OfferteLine } from '../api/offertes';
import { editorLineOf, linesProblem, lineToStore, newEditorLine, newLineRate } from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import { BUILTIN_OFFERTE_INTRO, BUILTIN_OFFERTE_OUTRO } from '../kit/constants';
import { dateReason } from '../kit/DateField';
import type { OfferteForm } from './QuoteForm';

export const LOAD_FAILED = 'Kon bedrijfsgegevens niet laden. Herstart de app.';

export const LINES_NOT_LOADED =
  'De offerteregels konden niet worden geladen. Opslaan is niet mogelijk; sluit de offerte en open hem opnieuw.';
export const NO_VALID_LINE = 'Voeg ten minste één offerteregel toe met omschrijving, aantal en prijs.';

/** Why "Opslaan" cannot be used now, naming what is missing; null when it can (once changed). */
export function saveBlocker(
  form: OfferteForm,
  lines: readonly EditorLine[],
  company: Company | null,
  linesFailed: boolean,
): string | null {
  if (form.business_id === '') return 'Kies een relatie.';
  if (linesFailed) return LINES_NOT_LOADED;
  return (
    dateReason('offertedatum', form.offerte_date) ??
    dateReason('geldig-tot-datum', form.valid_until) ??
    linesProblem(lines, company, NO_VALID_LINE)
  );
}

const orNull = (text: string) => (text === '' ? null : text);

/**
 * Stores the form with `lines` (each as lineToStore made it): a new quote of
 * the company created, or `current` rewritten. Resolves with the quote as
 * stored, for a rewritten one the record with the form's fields put in.
 */
export async function storeQuote(
  current: Offerte | null,
  form: OfferteForm,
  companyId: string,
  lines: readonly NonNullable<ReturnType<typeof lineToStore>>[],
): Promise<Offerte> {
  const fields = {
    business_id: form.business_id,
    contact_id: orNull(form.contact_id),
    offerte_date: form.offerte_date,
    valid_until: form.valid_until,
    subject: orNull(form.subject),
    intro_text: orNull(form.intro_text),
    outro_text: orNull(form.outro_text),
    notes: orNull(form.notes),
  };
  const request = (offerteId: string | null): OfferteLine[] =>
    lines.map((l) => ({ ...l, id: null, offerte_id: offerteId, created_at: null }));
  if (current === null) return createOfferteWithLines({ company_id: companyId, ...fields }, request(null));
  await updateOfferte({ ...current, ...fields }, request(current.id));
  return { ...current, ...fields };
}

/** Where a quote's load puts what it read (the editor's setters). */
export interface QuoteLoadTargets {
  setBusinesses: (businesses: Business[]) => void;
  setCompany: (company: Company) => void;
  putForm: (form: SetStateAction<OfferteForm>) => void;
  replaceLines: (lines: EditorLine[]) => void;
  setLinesFailed: (failed: true) => void;
  setError: (text: string) => void;
}

/**
 * Loads the editor of `target` (null: a new quote), each part put in place as
 * it arrives while `current()` holds: the offered relations and the company,
 * then a new quote's default texts, or a stored one's lines. A failure of the
 * first reads says LOAD_FAILED; lines that fail to load are marked, so a save
 * cannot put the one empty line over the stored ones.
 */
export async function loadQuote(target: Offerte | null, current: () => boolean, put: QuoteLoadTargets): Promise<void> {
  try {
    const [list, own] = await Promise.all([getBusinesses(), getCompany()]);
    if (!current()) return;
    put.setBusinesses(list.filter((b) => b.is_customer));
    put.setCompany(own);
    if (!target) {
      // Under the KOR a new quote's first line starts at 0 %.
      if (own.is_kor) put.replaceLines([newEditorLine(newLineRate(true))]);
      const defaults = await getOfferteDefaults();
      if (!current()) return;
      put.putForm((f) => ({
        ...f,
        intro_text: f.intro_text === BUILTIN_OFFERTE_INTRO ? (defaults.intro_text ?? BUILTIN_OFFERTE_INTRO) : f.intro_text,
        outro_text: f.outro_text === BUILTIN_OFFERTE_OUTRO ? (defaults.outro_text ?? BUILTIN_OFFERTE_OUTRO) : f.outro_text,
      }));
    }
  } catch (e) {
    console.error('Failed to load offerte editor:', e);
    if (current()) put.setError(LOAD_FAILED);
    return;
  }
  if (!target) return;
  try {
    const storedLines = await getOfferteLines(target.id);
    if (!current()) return;
    if (storedLines.length > 0) put.replaceLines(storedLines.map(editorLineOf));
  } catch (e) {
    console.error('Failed to load offerte lines:', e);
    if (!current()) return;
    put.setLinesFailed(true);
    put.setError(LINES_NOT_LOADED);
  }
}
