// The totals of a document editor: subtotal, VAT per rate and total.
// Calls no command.
// The totals are computed by ../../domain/lineMath.ts.
import { Calculator } from 'lucide-react';
import type { ReactNode } from 'react';
import type { FormattingSettings } from '../../api/company';
import { formatMoney } from '../../domain/format';
import { AMOUNT_TOO_LARGE } from '../../domain/lineMath';
import type { DocumentTotals, EditorLine } from '../../domain/lineMath';
import { Card } from '../Card';
import { CardTitle } from '../CardTitle';

/** "21%" when every line has that rate, "Gemengd" when they differ. */
export function vatRateLabel(lines: readonly EditorLine[]): string {
  const rates = new Set(lines.map((l) => l.vat_rate));
  return rates.size === 1 ? `${[...rates][0]}%` : 'Gemengd';
}

export interface TotalsCardProps {
  totals: DocumentTotals | null;
  lines: readonly EditorLine[];
  totalLabel: string;
  settings?: FormattingSettings | undefined;
  /** The note under the figures. */
  note?: ReactNode;
}

/** The "Totalen" card of a document editor. */
export function TotalsCard({ totals, lines, totalLabel, settings, note }: TotalsCardProps) {
  return (
    <Card>
      <CardTitle icon={<Calculator size={18} aria-hidden="true" />}>Totalen</CardTitle>
      {totals === null ? (
        <p className="text-danger" role="alert">
          {AMOUNT_TOO_LARGE}
        </p>
      ) : (
        <dl className="space-y-2 text-sm" data-totals>
          <div className="flex justify-between gap-4">
            <dt className="text-text-secondary">Subtotaal</dt>
            <dd data-total="subtotal">{formatMoney(totals.subtotal, settings)}</dd>
          </div>
          <div className="flex justify-between gap-4">
            <dt className="text-text-secondary">BTW ({vatRateLabel(lines)})</dt>
            <dd data-total="vat">{formatMoney(totals.vatTotal, settings)}</dd>
          </div>
          <div className="flex justify-between gap-4 border-t border-border pt-2 text-base font-bold">
            <dt>{totalLabel}</dt>
            <dd data-total="total">{formatMoney(totals.total, settings)}</dd>
          </div>
        </dl>
      )}
      {note && <p className="mt-4 text-xs text-text-muted">{note}</p>}
    </Card>
  );
}
