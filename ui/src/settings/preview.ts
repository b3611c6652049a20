// The sample amount and date of the formatting tab, written in the settings as
// they are being edited (not the saved ones the rest of the application uses).
import type { FormattingSettings } from '../api/company';

/** 1234.56 with the given separators: "1.234,56" in the defaults, "1234,56" without grouping. */
export function formatPreviewAmount(
  settings: Pick<FormattingSettings, 'thousands_separator' | 'decimal_separator'>,
): string {
  const [integer = '', fraction = ''] = (1234.56).toFixed(2).split('.');
  const groups: string[] = [];
  for (let end = integer.length; end > 0; end -= 3) {
    groups.unshift(integer.slice(Math.max(0, end - 3), end));
  }
  return groups.join(settings.thousands_separator) + settings.decimal_separator + fraction;
}

/** 31 December 2024 in the date format; only the first DD, MM and YYYY are replaced. */
export function formatPreviewDate(settings: Pick<FormattingSettings, 'date_format'>): string {
  const sample = new Date(2024, 11, 31);
  const day = String(sample.getDate()).padStart(2, '0');
  const month = String(sample.getMonth() + 1).padStart(2, '0');
  const year = String(sample.getFullYear());
  return settings.date_format
    .replace('DD', () => day)
    .replace('MM', () => month)
    .replace('YYYY', () => year);
}
