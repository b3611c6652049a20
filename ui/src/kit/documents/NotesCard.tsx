// The notes of an invoice or credit note: a text area, or the notes as text once sent.
// Calls no command.
// Whether a document is locked is its editor's rule.
import { StickyNote } from 'lucide-react';
import { Card } from '../Card';
import { CardTitle } from '../CardTitle';
import { INPUT } from '../Field';

export interface NotesCardProps {
  notes: string;
  /** A sent document: its notes are shown as text, line breaks kept. */
  locked: boolean;
  onChange: (notes: string) => void;
}

/** The "Notities" card of an invoice or credit note. */
export function NotesCard({ notes, locked, onChange }: NotesCardProps) {
  return (
    <Card>
      <CardTitle icon={<StickyNote size={18} aria-hidden="true" />}>Notities</CardTitle>
      {locked ? (
        <p className="whitespace-pre-line text-sm text-text-primary" data-locked-notes>
          {notes === '' ? '-' : notes}
        </p>
      ) : (
        <textarea
          className={INPUT}
          rows={6}
          aria-label="Notities"
          placeholder="Extra informatie voor de klant..."
          value={notes}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </Card>
  );
}
