// The usage-telemetry switch of the settings page's privacy tab. It reads and
// writes the opt-out itself; the page's save button has nothing to do with it.
// A failed read shows the switch on; a failed write puts the switch back.
import { ShieldCheck } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { MouseEvent } from 'react';
import { telemetryGetOptOut, telemetrySetOptOut } from '../api/telemetry';
import { Card } from '../kit/Card';
import { openUrl } from '../shell/platform';

/** The vendor's privacy page, opened in the default browser. */
export const PRIVACY_POLICY_URL = 'https://www.brevaan.nl/privacybeleid';

export function readTelemetryOptOut(): Promise<boolean> {
  return telemetryGetOptOut();
}

export async function writeTelemetryOptOut(optOut: boolean): Promise<void> {
  await telemetrySetOptOut(optOut);
}

export function PrivacyCard() {
  const [optedOut, setOptedOut] = useState(false);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let gone = false;
    readTelemetryOptOut().then(
      (value) => {
        if (!gone) setOptedOut(value === true);
      },
      () => {},
    ).finally(() => {
      if (!gone) setLoading(false);
    });
    return () => {
      gone = true;
    };
  }, []);

  const toggle = async () => {
    const previous = optedOut;
    const next = !previous;
    setOptedOut(next);
    setSaving(true);
    try {
      await writeTelemetryOptOut(next);
    } catch (error) {
      console.error('Failed to update telemetry setting:', error);
      setOptedOut(previous);
    } finally {
      setSaving(false);
    }
  };

  const openPolicy = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    openUrl(PRIVACY_POLICY_URL).catch((error: unknown) => {
      console.error('Failed to open the privacy page:', error);
    });
  };

  const enabled = !optedOut;
  return (
    <Card>
      <div className="mb-6 flex items-center gap-3 border-b border-border pb-4">
        <ShieldCheck size={24} className="text-accent-primary" aria-hidden />
        <div>
          <h2 className="text-lg font-semibold text-text-primary">Privacy</h2>
          <p className="text-sm text-text-secondary">Gebruiksgegevens</p>
        </div>
      </div>
      <div className="flex items-start justify-between gap-6">
        <div>
          <p id="telemetry-switch-label" className="font-medium text-text-primary">
            Help Brevaan verbeteren
          </p>
          <p className="mt-1 text-sm text-text-secondary">
            We ontvangen anoniem welke schermen en functies gebruikt worden, hoe vaak de app wordt
            geopend en of er iets crasht — nooit de inhoud van je facturen, offertes, klanten of
            BTW-gegevens. Je kunt dit op elk moment uitzetten. Zie ons{' '}
            <a
              href={PRIVACY_POLICY_URL}
              onClick={openPolicy}
              className="text-accent-primary underline hover:no-underline"
            >
              privacybeleid
            </a>{' '}
            voor details.
          </p>
        </div>
        <button
          type="button"
          role="switch"
          aria-checked={enabled}
          aria-labelledby="telemetry-switch-label"
          disabled={loading || saving}
          onClick={() => void toggle()}
          className={`relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors disabled:opacity-50 ${
            enabled ? 'bg-accent-primary' : 'bg-border'
          }`}
        >
          <span
            className={`inline-block h-5 w-5 rounded-full bg-white shadow-sm transition-transform ${
              enabled ? 'translate-x-5' : 'translate-x-0.5'
            }`}
          />
        </button>
      </div>
    </Card>
  );
}
