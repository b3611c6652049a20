// Switches the theme when the menu asks for it (the window event of ./menuEvents.ts).
// Calls no command.
// The theme itself is kit/theme.tsx's.
import { useEffect, useRef } from 'react';
import { useTheme } from '../kit/theme';
import { TOGGLE_THEME_EVENT } from './menuEvents';

/** A second switch within this time is taken for a repeat of the same menu event. */
const TOGGLE_GUARD_MS = 100;

/**
 * Switches the theme when the native menu asks for it (the window event
 * "toggle-theme-from-menu"). It draws nothing.
 */
export function MenuThemeBridge() {
  const { toggleTheme } = useTheme();
  const toggle = useRef(toggleTheme);
  toggle.current = toggleTheme;
  const switching = useRef(false);

  useEffect(() => {
    console.log('[MenuThemeBridge] Setting up theme toggle listener');
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onToggle = () => {
      if (switching.current) {
        console.log('[MenuThemeBridge] Toggle already in progress, ignoring event');
        return;
      }
      switching.current = true;
      console.log('[MenuThemeBridge] Received toggle-theme-from-menu event, calling toggleTheme()');
      toggle.current();
      timer = setTimeout(() => {
        switching.current = false;
      }, TOGGLE_GUARD_MS);
    };
    window.addEventListener(TOGGLE_THEME_EVENT, onToggle);
    console.log('[MenuThemeBridge] Event listener registered');
    return () => {
      console.log('[MenuThemeBridge] Cleaning up event listener');
      window.removeEventListener(TOGGLE_THEME_EVENT, onToggle);
      clearTimeout(timer);
      switching.current = false;
    };
  }, []);

  return null;
}
