// What the Tab key visits, and where it goes round at the ends: the editors'
// screens and the dialogs over them follow the same rule.

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]';

/** The elements Tab visits, in document order. */
export function tabbableElements(root: ParentNode = document): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => {
    if (el.tabIndex < 0 || (el as HTMLButtonElement).disabled) return false;
    if (el instanceof HTMLInputElement && el.type === 'hidden') return false;
    if (el.closest('[inert], [hidden]')) return false;
    return typeof el.checkVisibility === 'function' ? el.checkVisibility({ visibilityProperty: true }) : true;
  });
}

/**
 * Where Tab (Shift+Tab with `back`) goes round instead of leaving `items`:
 * from the last to the first, from the first back to the last, and from
 * `outside` them to the end it enters at. Null when the browser's own step
 * stays among them.
 */
export function wrapTarget(
  items: readonly HTMLElement[],
  active: Element | null,
  back: boolean,
  outside = false,
): HTMLElement | null {
  const first = items[0];
  const last = items[items.length - 1];
  if (!first || !last) return null;
  if (back) return active === first || outside ? last : null;
  return active === last || outside ? first : null;
}
