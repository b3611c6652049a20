// The card every screen groups its parts in.
// Calls no command.
// Widget only: no rules.
import type { HTMLAttributes, ReactNode } from 'react';

export interface CardProps extends HTMLAttributes<HTMLDivElement> {
  children?: ReactNode;
  className?: string;
}

export function Card({ children, className = '', onClick, ...rest }: CardProps) {
  const classes = ['card p-6', onClick ? 'cursor-pointer' : '', className].filter(Boolean).join(' ');
  return (
    <div className={classes} onClick={onClick} {...rest}>
      {children}
    </div>
  );
}
