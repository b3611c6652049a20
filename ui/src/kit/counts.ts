// A count before its noun, in the noun's number: "1 relatie", "2 relaties",
// "0 relaties". Dutch takes the singular for one only.

/** A noun's two forms. */
export interface Noun {
  one: string;
  many: string;
}

/** The form of `noun` that goes with `count`. */
export function nounFor(count: number, noun: Noun): string {
  return count === 1 ? noun.one : noun.many;
}

/** "1 factuur", "3 facturen". */
export function countOf(count: number, noun: Noun): string {
  return `${count} ${nounFor(count, noun)}`;
}
