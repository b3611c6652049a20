// The last stop of an error: a screen that failed to draw shows a Dutch message instead of
// a blank window, and uncaught errors of the window are reported. Calls the telemetry's crash record.
// No rules beyond what is reported.
import { Component } from 'react';
import type { ErrorInfo, ReactNode } from 'react';
import { recordCrash } from '../api/telemetry';

interface ErrorBoundaryState {
  failed: boolean;
}

/** Replaces the whole application by an error screen once rendering fails. */
export class ErrorBoundary extends Component<{ children: ReactNode }, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { failed: false };

  static getDerivedStateFromError(): ErrorBoundaryState {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary] Caught render error:', error, info.componentStack);
    const name = error instanceof Error ? error.name : 'Error';
    const message = error instanceof Error ? error.message : String(error);
    recordCrash(`${name}: ${message}`);
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="flex min-h-screen flex-col items-center justify-center gap-4 bg-bg p-6 text-center">
        <h1 className="text-3xl font-bold text-text-primary">Er is iets misgegaan</h1>
        <p className="text-text-secondary">Herstart de applicatie om verder te gaan.</p>
        <button type="button" className="btn-primary" onClick={() => window.location.reload()}>
          Opnieuw laden
        </button>
      </div>
    );
  }
}

/** Reports script errors and unhandled rejections anywhere in the page as crashes. */
export function installWindowErrorHooks(target: Window = window): () => void {
  const onError = (event: ErrorEvent) => {
    recordCrash(`window.onerror: ${event.message}`);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    const text = reason instanceof Error ? reason.message : String(reason);
    recordCrash(`unhandledrejection: ${text}`);
  };
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}
