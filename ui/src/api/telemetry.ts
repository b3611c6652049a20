// Usage reports. The record functions never wait and never fail their caller: a failure
// only reaches the console.
import { defineCommands } from './client';

export const telemetryCommands = defineCommands({
  telemetry_record_screen_view: ['screen'],
  telemetry_record_feature: ['name', 'meta'],
  telemetry_record_crash: ['message'],
  telemetry_record_update_check: ['meta'],
  telemetry_get_opt_out: [],
  telemetry_set_opt_out: ['optOut'],
});

export const telemetryRecordScreenView = (screen: string) =>
  telemetryCommands.telemetry_record_screen_view.call<null>({ screen });
/** The meta value is accepted for callers' convenience and never sent. */
export const telemetryRecordFeature = (name: string, _meta?: unknown) =>
  telemetryCommands.telemetry_record_feature.call<null>({ name, meta: null });
export const telemetryRecordCrash = (message: string) =>
  telemetryCommands.telemetry_record_crash.call<null>({ message });
export const telemetryRecordUpdateCheck = (meta: unknown) =>
  telemetryCommands.telemetry_record_update_check.call<null>({ meta: meta ?? null });
export const telemetryGetOptOut = () => telemetryCommands.telemetry_get_opt_out.call<boolean>();
export const telemetrySetOptOut = (optOut: boolean) =>
  telemetryCommands.telemetry_set_opt_out.call<null>({ optOut });

/** Records a used feature after a command succeeded. */
export function recordFeature(name: string): void {
  telemetryRecordFeature(name).catch((error: unknown) => {
    console.warn('[Telemetry] recordFeature failed:', error);
  });
}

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

export function recordUpdateCheck(meta: unknown): void {
  telemetryRecordUpdateCheck(meta).catch((error: unknown) => {
    console.warn('[Telemetry] recordUpdateCheck failed:', error);
  });
}
