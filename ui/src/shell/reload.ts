/**
 * Reloads the whole web application by assigning the current address to
 * itself, so the start road runs again. The devserver's token stays in
 * sessionStorage, so the reloaded page can still reach the core.
 */
export function reloadPage(): void {
  // Whoever reloads has asked about unsaved work already.
  unloadAllowed = true;
  // eslint-disable-next-line no-self-assign
  window.location.href = window.location.href;
}

/** Resolves after `ms` milliseconds. */
export function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

let unloadAllowed = false;

/** Whether the page is being left on purpose (reloadPage): the unload then asks nothing. */
export function unloadIsIntended(): boolean {
  return unloadAllowed;
}
