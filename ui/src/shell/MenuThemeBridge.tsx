/**
 * Switches the theme when the native menu asks for it (the window event
 * "toggle-theme-from-menu"). It draws nothing. The menu-event wiring comes
 * with the menu's web side; until then it listens to nothing.
 */
export function MenuThemeBridge() {
  return null;
}
