import { ask } from '../shell/platform';

/**
 * The yes/no question before a delete or a close. A question box that fails
 * to open counts as "no", so nothing is deleted or lost unasked.
 */
export async function askWarning(message: string, title: string): Promise<boolean> {
  try {
    return await ask(message, { title, kind: 'warning' });
  } catch (e) {
    console.error('Question box failed:', e);
    return false;
  }
}
