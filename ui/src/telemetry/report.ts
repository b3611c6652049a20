// Usage reports the frame sends without waiting; a failure only reaches the console.
import { telemetryRecordCrash, telemetryRecordScreenView } from '../api/client';

export function recordScreenView(screen: string): void {
  telemetryRecordScreenView(screen).catch((error: unknown) => {
    console.warn('[Telemetry] recordScreenView failed:', error);
  });
}

export function recordCrash(message: string): void {
  telemetryRecordCrash(message).catch((error: unknown) => {
    console.warn('[Telemetry] recordCrash failed:', error);
  });
}
