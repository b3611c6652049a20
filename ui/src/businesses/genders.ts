/** The stored gender words and the Dutch labels shown for them. */
export const GENDER_LABELS: Record<string, string> = {
  male: 'Man',
  female: 'Vrouw',
  other: 'Anders',
};
