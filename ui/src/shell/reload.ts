/**
 * Reloads the whole web application by assigning the current address to
 * itself, so the start road runs again. The devserver's token stays in
 * sessionStorage, so the reloaded page can still reach the core.
 */
export function reloadPage(): void {
  // eslint-disable-next-line no-self-assign
  window.location.href = window.location.href;
}

/** Resolves after `ms` milliseconds. */
export function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
