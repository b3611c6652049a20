// Labelled form fields and their shared styles: text fields, text areas, warnings under a field.
// Calls no command.
// Widget only: the checks whose warnings it shows live with their callers (./identity.ts).
import type { LucideIcon } from 'lucide-react';
import type { InputHTMLAttributes, ReactNode, TextareaHTMLAttributes } from 'react';

/** A field of a document editor (invoice, credit note, expense, their lines): a ring when focused, dimmed when disabled. */
export const INPUT =
  'w-full rounded-lg border border-border bg-surface px-3 py-2 text-sm text-text-primary focus:outline-none focus:ring-2 focus:ring-accent-primary disabled:cursor-not-allowed disabled:opacity-60';

/** The name above a field of a document editor, or above a value shown in its place. */
export const LABEL = 'block text-sm font-medium text-text-secondary';

/** The text field of the record forms (relation, contact, quote), inside a `Field`. */
export const INPUT_CLASS =
  'w-full rounded-lg border border-border bg-surface px-3 py-2 text-sm text-text-primary focus:border-accent-primary focus:outline-none';

/** The text field of the settings, onboarding and appearance forms, on the page's background. */
export const SETTINGS_INPUT =
  'w-full rounded-lg border border-border bg-bg px-3 py-2 text-text-primary focus:border-accent-primary focus:outline-none';

/** The name above a field of a record or settings form. */
export const FIELD_LABEL = 'mb-1 block text-sm font-medium text-text-primary';

export interface FieldProps {
  label: string;
  /** The id of the control, so a click on the label reaches it. */
  htmlFor?: string;
  /** A line of help under the control. */
  help?: string;
  /** Spans both columns of a two-column form. */
  wide?: boolean;
  /** A warning under the control about what was typed; the value is still saved. */
  warning?: string | null;
  children: ReactNode;
}

/** A warning beside a field: the value looks wrong but is kept as typed. */
export function FieldWarning({ text }: { text: string | null | undefined }) {
  if (!text) return null;
  return (
    <p className="mt-1 text-xs text-warning" data-field-warning>
      {text}
    </p>
  );
}

/** A labelled control of a form. */
export function Field({ label, htmlFor, help, wide, warning, children }: FieldProps) {
  return (
    <div className={wide ? 'md:col-span-2' : undefined}>
      <label htmlFor={htmlFor} className={FIELD_LABEL}>
        {label}
      </label>
      {children}
      {help && <p className="mt-1 text-xs text-text-secondary">{help}</p>}
      <FieldWarning text={warning} />
    </div>
  );
}

export interface TextFieldProps extends Omit<FieldProps, 'htmlFor' | 'children'>, InputHTMLAttributes<HTMLInputElement> {
  /** The control's id, which its label names. */
  id: string;
  /** An icon at the field's start. */
  icon?: LucideIcon;
}

/** A labelled text field of a record form, with or without an icon at its start. */
export function TextField({ label, help, wide, warning, icon: Icon, ...input }: TextFieldProps) {
  return (
    <Field label={label} htmlFor={input.id} help={help} wide={wide} warning={warning}>
      {Icon ? (
        <IconInput icon={<Icon size={16} aria-hidden="true" />} {...input} />
      ) : (
        <input className={INPUT_CLASS} {...input} />
      )}
    </Field>
  );
}

export interface TextAreaFieldProps
  extends Omit<FieldProps, 'htmlFor' | 'children'>,
    TextareaHTMLAttributes<HTMLTextAreaElement> {
  /** The control's id, which its label names. */
  id: string;
}

/** A labelled text of several lines of a record form, which the user can make taller. */
export function TextAreaField({ label, help, wide, warning, ...textarea }: TextAreaFieldProps) {
  return (
    <Field label={label} htmlFor={textarea.id} help={help} wide={wide} warning={warning}>
      <textarea className={`${INPUT_CLASS} resize-y`} {...textarea} />
    </Field>
  );
}

/** A text field with an icon at its start. */
export function IconInput({ icon, ...props }: { icon: ReactNode } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <div className="relative">
      <span className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-text-muted">{icon}</span>
      <input {...props} className={`${INPUT_CLASS} pl-9`} />
    </div>
  );
}
