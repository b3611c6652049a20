// Whether a part of a long list has come within 200 px of the screen, so it is made then.
// Calls no command.
// Widget support only: no domain rules.
import { useEffect, useState } from 'react';
import type { RefObject } from 'react';

/** How near the screen a part of a long list comes before it is made. */
const NEAR_SCREEN = '200px';

/**
 * Whether a part of a long list (a line of page buttons, a body of rows) is
 * made: from the start when it is `wanted` (or the browser cannot tell what
 * is on screen), else from the moment `part` comes near the screen or is
 * wanted; once made, it stays.
 */
export function useMadeNearScreen(part: RefObject<HTMLElement | null>, wanted: boolean): boolean {
  const [made, setMade] = useState(() => wanted || typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    if (made) return;
    if (wanted) {
      setMade(true);
      return;
    }
    const el = part.current;
    if (!el) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setMade(true);
      },
      { rootMargin: NEAR_SCREEN },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [part, made, wanted]);
  return made || wanted;
}
