// The yes/no question before a step that changes or drops something. A
// question box that fails to open counts as "no": nothing is deleted, changed
// or lost unasked.
import { ask } from '../shell/platform';
import type { DialogKind } from '../shell/platform';

export async function askYesNo(message: string, title: string, kind: DialogKind): Promise<boolean> {
  try {
    return await ask(message, { title, kind });
  } catch (e) {
    console.error('Question box failed:', e);
    return false;
  }
}
