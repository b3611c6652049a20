// The first start: the company's details, then the folder of a new administration, or an
// existing one opened instead. Calls initialize_onboarding, open_existing_database and reinitialize_database.
// The KvK, VAT and IBAN checks live in domain/identity.ts.
import { Building2, ChevronRight, Folder, FolderOpen } from 'lucide-react';
import { Fragment, useRef, useState } from 'react';
import type { ChangeEvent, ReactNode } from 'react';
import { initializeOnboarding, openExistingDatabase, reinitializeDatabase } from '../api/onboarding';
import type { OnboardingCompany } from '../api/onboarding';
import { ibanWarning, kvkWarning, vatIdWarning } from '../domain/identity';
import { Card } from '../kit/Card';
import { FIELD_LABEL, FieldWarning, SETTINGS_INPUT } from '../kit/Field';
import { PageHeading } from '../kit/PageHeading';
import { errorText, openDialog } from '../shell/platform';
import { delay, reloadPage } from '../shell/reload';

export interface OnboardingWizardProps {
  /** Never called: the wizard reloads the page when it is done. */
  onComplete: () => void;
  /** A folder chosen beforehand (the menu's new-administration flow). */
  initialDataPath?: string;
}

type Mode = 'new' | 'existing';
type Step = 1 | 2 | 3;

const EMPTY_COMPANY: OnboardingCompany = {
  name: '',
  kvk_number: '',
  vat_number: '',
  iban: '',
  address: '',
  email: '',
  phone: '',
};

/** How long the new administration's reload waits after the database was reopened. */
const RELOAD_DELAY_MS = 200;

/**
 * The first-run wizard: start a new administration (choice, company details,
 * data folder) or open an existing one (choice, folder). It sets the
 * administration up through the core and then reloads the whole application,
 * whose start check then finds the new configuration.
 */
export function OnboardingWizard({ initialDataPath }: OnboardingWizardProps) {
  const preset = initialDataPath ?? '';
  const [mode, setMode] = useState<Mode>('new');
  const [step, setStep] = useState<Step>(preset ? 2 : 1);
  const [company, setCompany] = useState<OnboardingCompany>(EMPTY_COMPANY);
  const [folder, setFolder] = useState(preset);
  const [busy, setBusy] = useState(false);
  // The company step's "Voltooien" stays enabled while busy; this keeps a
  // second click from starting a second set-up on the same folder.
  const running = useRef(false);

  const stepCount = mode === 'existing' ? 2 : 3;

  const chooseFolder = async () => {
    try {
      const chosen = await openDialog({ directory: true, multiple: false });
      if (typeof chosen === 'string') setFolder(chosen);
    } catch (error) {
      console.error('Failed to select folder:', error);
    }
  };

  const complete = async () => {
    if (!folder || !company.name) {
      alert('Vul alle vereiste velden in');
      return;
    }
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await initializeOnboarding(folder, company);
      await reinitializeDatabase();
      await delay(RELOAD_DELAY_MS);
      reloadPage();
    } catch (error) {
      console.error('Failed to initialize:', error);
      alert('Fout bij initialisatie: ' + errorText(error));
      running.current = false;
      setBusy(false);
    }
  };

  const openExisting = async () => {
    if (!folder) {
      alert('Selecteer de map waar je bestaande database staat');
      return;
    }
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await openExistingDatabase(folder);
      reloadPage();
    } catch (error) {
      console.error('Failed to use existing database:', error);
      alert('Fout bij openen van database: ' + errorText(error));
      running.current = false;
      setBusy(false);
    }
  };

  const field =
    (key: keyof OnboardingCompany) => (event: ChangeEvent<HTMLInputElement>) => {
      const value = event.target.value;
      setCompany((c) => ({ ...c, [key]: value }));
    };

  let content: ReactNode;
  if (step === 1) {
    content = (
      <div>
        <PageHeading
          title="Welkom bij Brevaan"
          subtitle="Wil je een nieuwe administratie starten, of een bestaande database openen?"
        />
        <div className="mt-6 grid grid-cols-1 gap-4 md:grid-cols-2">
          <ModeOption
            selected={mode === 'new'}
            icon={<Building2 size={28} />}
            title="Nieuwe administratie"
            onSelect={() => setMode('new')}
          >
            Maak een nieuwe database aan en vul je bedrijfsgegevens in.
          </ModeOption>
          <ModeOption
            selected={mode === 'existing'}
            icon={<FolderOpen size={28} />}
            title="Bestaande database openen"
            onSelect={() => setMode('existing')}
          >
            Kies de map waar je bestaande <DbFile /> staat.
          </ModeOption>
        </div>
        <button
          type="button"
          className="btn-primary mt-6 w-full"
          onClick={() => {
            setFolder('');
            setBusy(false);
            setStep(2);
          }}
        >
          Doorgaan
          <ChevronRight size={18} />
        </button>
      </div>
    );
  } else if (step === 2 && mode === 'existing') {
    content = (
      <div>
        <PageHeading
          title="Bestaande database openen"
          subtitle={
            <>
              Kies de map waarin je <DbFile /> staat.
            </>
          }
        />
        <FolderPanel
          title="Database map"
          description="Selecteer de map waar je bestaande administratie is opgeslagen."
          folder={folder}
          warning={
            <>
              Selecteer de map waar je <DbFile /> staat.
            </>
          }
          onChoose={() => void chooseFolder()}
        />
        <div className="mt-6 flex justify-between gap-3">
          <button type="button" className="btn-secondary" onClick={() => setStep(1)}>
            Terug
          </button>
          <button
            type="button"
            className="btn-primary"
            disabled={!folder || busy}
            onClick={() => void openExisting()}
          >
            {busy ? 'Bezig...' : 'Openen'}
          </button>
        </div>
      </div>
    );
  } else if (step === 2) {
    const completeHere = Boolean(preset) && folder !== '';
    content = (
      <div>
        <PageHeading title="Bedrijfsgegevens" subtitle="Deze gegevens worden gebruikt op facturen en documenten" />
        <div className="mt-6 space-y-4">
          <TextField
            id="onboarding-name"
            label="Bedrijfsnaam *"
            required
            placeholder="Mijn Bedrijf B.V."
            value={company.name}
            onChange={field('name')}
          />
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
            <TextField
              id="onboarding-kvk"
              label="KvK-nummer"
              placeholder="12345678"
              value={company.kvk_number}
              onChange={field('kvk_number')}
              warning={kvkWarning(company.kvk_number)}
            />
            <TextField
              id="onboarding-vat"
              label="BTW-nummer"
              placeholder="NL123456789B01"
              value={company.vat_number}
              onChange={field('vat_number')}
              warning={vatIdWarning(company.vat_number)}
            />
          </div>
          <div>
            <label htmlFor="onboarding-address" className={FIELD_LABEL}>
              Adres
            </label>
            {/* Several lines, kept as typed or pasted: the invoices print them as they stand. */}
            <textarea
              id="onboarding-address"
              rows={2}
              placeholder={'Straat 123\n1234 AB Stad'}
              value={company.address}
              onChange={(e) => {
                const value = e.target.value;
                setCompany((c) => ({ ...c, address: value }));
              }}
              className={`${SETTINGS_INPUT} resize-y`}
            />
          </div>
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
            <TextField
              id="onboarding-email"
              label="E-mail"
              type="email"
              placeholder="info@mijnbedrijf.nl"
              value={company.email}
              onChange={field('email')}
            />
            <TextField
              id="onboarding-phone"
              label="Telefoon"
              type="tel"
              placeholder="06-12345678"
              value={company.phone}
              onChange={field('phone')}
            />
          </div>
          <TextField
            id="onboarding-iban"
            label="IBAN"
            placeholder="NL00 BANK 0123 4567 89"
            value={company.iban}
            onChange={field('iban')}
            warning={ibanWarning(company.iban)}
          />
        </div>
        <div className="mt-6 flex justify-between gap-3">
          {preset ? (
            <span />
          ) : (
            <button type="button" className="btn-secondary" onClick={() => setStep(1)}>
              Terug
            </button>
          )}
          {completeHere ? (
            <button
              type="button"
              className="btn-primary"
              disabled={!company.name}
              onClick={() => void complete()}
            >
              Voltooien
            </button>
          ) : (
            <button
              type="button"
              className="btn-primary"
              disabled={!company.name}
              onClick={() => setStep(3)}
            >
              Volgende
              <ChevronRight size={18} />
            </button>
          )}
        </div>
      </div>
    );
  } else {
    content = (
      <div>
        <PageHeading title="Gegevenslocatie" subtitle="Kies waar je database en bestanden worden opgeslagen" />
        <FolderPanel
          title="Gegevensmap"
          description="Al je facturen, uitgaven en bestanden worden hier bewaard"
          folder={folder}
          warning="Selecteer een map waar je voldoende ruimte hebt (aanbevolen: ~/Documents/Brevaan)"
          onChoose={() => void chooseFolder()}
        />
        <div className="mt-6 flex justify-between gap-3">
          <button type="button" className="btn-secondary" onClick={() => setStep(2)}>
            Terug
          </button>
          <button
            type="button"
            className="btn-primary"
            disabled={!folder || busy}
            onClick={() => void complete()}
          >
            {busy ? 'Bezig met instellen...' : 'Voltooien'}
          </button>
        </div>
      </div>
    );
  }

  return (
    <div
      data-screen="onboarding"
      className="min-h-screen bg-gradient-to-br from-accent-primary/10 to-accent-secondary/10 flex items-center justify-center p-6"
    >
      <Card className="w-full max-w-2xl p-8">
        <StepIndicator count={stepCount} current={step} />
        {content}
      </Card>
    </div>
  );
}

function StepIndicator({ count, current }: { count: number; current: number }) {
  const numbers = Array.from({ length: count }, (_, i) => i + 1);
  return (
    <div className="mb-8 flex items-center" aria-label={`Stap ${current} van ${count}`}>
      {numbers.map((n) => (
        <Fragment key={n}>
          {n > 1 && (
            <div
              data-step-bar={n - 1}
              className={`mx-2 h-1 flex-1 rounded ${n - 1 < current ? 'bg-accent-primary' : 'bg-border'}`}
            />
          )}
          <div
            data-step-badge={n}
            className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-full font-semibold ${
              n <= current ? 'bg-accent-primary text-on-accent' : 'bg-border text-text-secondary'
            }`}
          >
            {n}
          </div>
        </Fragment>
      ))}
    </div>
  );
}

function DbFile() {
  return <span className="font-mono">brevaan.db</span>;
}

function ModeOption(props: {
  selected: boolean;
  icon: ReactNode;
  title: string;
  onSelect: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={props.selected}
      onClick={props.onSelect}
      className={`flex flex-col items-start gap-2 rounded-xl border-2 p-5 text-left transition ${
        props.selected ? 'border-accent-primary bg-accent-primary/10' : 'border-border bg-bg hover:bg-surface'
      }`}
    >
      <span className="text-accent-primary">{props.icon}</span>
      <span className="font-semibold text-text-primary">{props.title}</span>
      <span className="text-sm text-text-secondary">{props.children}</span>
    </button>
  );
}

function FolderPanel(props: {
  title: string;
  description: string;
  folder: string;
  warning: ReactNode;
  onChoose: () => void;
}) {
  return (
    <div className="mt-6 rounded-xl border border-border p-6">
      <div className="flex items-start gap-4">
        <Folder size={40} className="shrink-0 text-accent-primary" />
        <div>
          <h2 className="font-semibold text-text-primary">{props.title}</h2>
          <p className="text-sm text-text-secondary">{props.description}</p>
        </div>
      </div>
      {props.folder ? (
        <div className="mt-4 rounded-lg bg-accent-primary/10 p-3">
          <p className="text-sm font-medium text-text-primary">Geselecteerde locatie:</p>
          <p data-selected-folder className="mt-1 break-all font-mono text-sm text-text-secondary">
            {props.folder}
          </p>
        </div>
      ) : (
        <div role="note" className="mt-4 rounded-lg border border-warning/30 bg-warning/10 p-3 text-sm text-warning">
          {props.warning}
        </div>
      )}
      <button type="button" className="btn-secondary mt-4 w-full" onClick={props.onChoose}>
        <Folder size={18} />
        {props.folder ? 'Andere map kiezen' : 'Map selecteren'}
      </button>
    </div>
  );
}

function TextField(props: {
  id: string;
  label: string;
  value: string;
  onChange: (event: ChangeEvent<HTMLInputElement>) => void;
  placeholder: string;
  type?: 'text' | 'email' | 'tel';
  required?: boolean;
  warning?: string | null;
}) {
  return (
    <div>
      <label htmlFor={props.id} className={FIELD_LABEL}>
        {props.label}
      </label>
      <input
        id={props.id}
        type={props.type ?? 'text'}
        required={props.required}
        placeholder={props.placeholder}
        value={props.value}
        onChange={props.onChange}
        className={SETTINGS_INPUT}
      />
      <FieldWarning text={props.warning} />
    </div>
  );
}
