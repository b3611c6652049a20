import { Card } from '../shell/Card';

export interface OnboardingWizardProps {
  /** Never called: the wizard reloads the page when it is done. */
  onComplete: () => void;
  /** A folder chosen beforehand (the menu's new-administration flow). */
  initialDataPath?: string;
}

/**
 * Placeholder for the first-run wizard (choose a new or an existing
 * administration, company details, data folder). The frame mounts it over the
 * whole window whenever the data folder is not set up.
 */
export function OnboardingWizard({ initialDataPath }: OnboardingWizardProps) {
  return (
    <div
      data-screen="onboarding"
      className="flex min-h-screen items-center justify-center bg-gradient-to-br from-accent-primary/10 to-accent-secondary/10 p-6"
    >
      <Card className="w-full max-w-2xl p-8">
        <h1 className="text-2xl font-bold text-text-primary">Welkom bij Brevaan</h1>
        <p className="mt-2 text-text-secondary">
          Wil je een nieuwe administratie starten, of een bestaande database openen?
        </p>
        {initialDataPath && (
          <p className="mt-4 break-all font-mono text-sm text-text-secondary">{initialDataPath}</p>
        )}
      </Card>
    </div>
  );
}
