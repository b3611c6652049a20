// What the core would refuse about a document leaving the program (sending, exporting,
// converting), asked before the button is pressed, and how an editor shows it.
// Calls get_issue_refusal; the rule itself is the core's (src/commands/pdf_export.cpp).
//
//   const refusal = useIssueRefusal(invoice, (i) => (invoiceIssued(i) ? null : { invoiceId: i.id }));
//   <IssueRefusalBanner text={refusal} />
//   unlessRefused(pdfAction(...), refusal)
import { useEffect, useState } from 'react';
import { getIssueRefusal } from '../../api/invoices';
import type { ActionBarAction } from '../ActionBar';
import { AlertBanner } from '../AlertBanner';

/** Which document the core is asked about. */
export type IssueQuery = Parameters<typeof getIssueRefusal>[0];

/**
 * The core's sentence on why `doc` may not leave the program as it stands, or
 * null when it may (or while the answer is on its way, or when the question
 * failed). `ask` says what to ask about a document, null for one the core is
 * not asked about (an invoice already sent); give a function defined once, not
 * one made afresh on every drawing. Asked again whenever `doc` is replaced, so
 * each save and status step reads the core's answer anew.
 */
export function useIssueRefusal<D>(doc: D | null, ask: (doc: D) => IssueQuery | null): string | null {
  const [refusal, setRefusal] = useState<string | null>(null);
  useEffect(() => {
    const query = doc === null ? null : ask(doc);
    if (query === null) {
      setRefusal(null);
      return;
    }
    let live = true;
    getIssueRefusal(query).then(
      (text) => live && setRefusal(text),
      () => live && setRefusal(null),
    );
    return () => {
      live = false;
    };
  }, [doc, ask]);
  return refusal;
}

/** The refusal above the editor's cards, in the warning banner; nothing when `text` is null. */
export function IssueRefusalBanner({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <AlertBanner variant="warning">
      <span data-issue-refusal>{text}</span>
    </AlertBanner>
  );
}

/**
 * `action` as the bar shows it while the core refuses the step: disabled, the
 * refusal as its reason. A null `refusal` leaves it as it is; whether it is the
 * bar's main step stays the editor's choice.
 */
export function unlessRefused(action: ActionBarAction, refusal: string | null): ActionBarAction {
  return refusal === null ? action : { ...action, disabled: true, disabledReason: refusal };
}
