// The settings column of the invoice-appearance page: template, logo,
// display and font, colours. It holds no state of its own; every change goes
// back to the page.
import { ImageUp, LayoutTemplate, Palette, Type } from 'lucide-react';
import { Card } from '../kit/Card';
import { SETTINGS_INPUT } from '../kit/Field';
import { INVOICE_FONT_OPTIONS, INVOICE_TEMPLATES, isHexColor, templateById } from './appearance';
import type { FontId, InvoiceColors, LogoAlignment, TemplateId } from './appearance';


export interface CustomizationSidebarProps {
  template: TemplateId;
  onTemplateChange: (template: TemplateId) => void;
  colors: InvoiceColors;
  onColorChange: (key: keyof InvoiceColors, value: string) => void;
  logoPreview: string | null;
  onUploadLogo: () => void;
  onRemoveLogo: () => void;
  logoSize: number;
  onLogoSizeChange: (size: number) => void;
  logoAlignment: LogoAlignment;
  onLogoAlignmentChange: (alignment: LogoAlignment) => void;
  hideCompanyName: boolean;
  onHideCompanyNameChange: (hide: boolean) => void;
  invoiceFont: FontId;
  onInvoiceFontChange: (font: FontId) => void;
}

const ALIGNMENTS: readonly { value: LogoAlignment; label: string }[] = [
  { value: 'left', label: 'Links' },
  { value: 'center', label: 'Midden' },
  { value: 'right', label: 'Rechts' },
];

interface ColorFieldProps {
  id: string;
  label: string;
  description: string;
  value: string;
  onChange: (value: string) => void;
}

/** One colour: the picker and the text field edit the same value. */
export function ColorField({ id, label, description, value, onChange }: ColorFieldProps) {
  return (
    <div>
      <label htmlFor={id} className="mb-1 block text-sm font-medium text-text-secondary">
        {label}
      </label>
      <div className="flex items-center gap-2">
        <input
          type="color"
          aria-label={`${label} kiezen`}
          className="h-10 w-12 shrink-0 cursor-pointer rounded border border-border bg-bg"
          // The picker only holds "#rrggbb"; a malformed text shows black there.
          value={isHexColor(value) ? value.toLowerCase() : '#000000'}
          onChange={(e) => onChange(e.target.value)}
        />
        <input
          id={id}
          type="text"
          className={`${SETTINGS_INPUT} font-mono uppercase`}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      </div>
      <p className="mt-1 text-xs text-text-muted">{description}</p>
    </div>
  );
}

export function CustomizationSidebar(props: CustomizationSidebarProps) {
  const { colors, onColorChange } = props;
  return (
    <div className="space-y-4">
      <Card>
        <h2 className="mb-3 flex items-center gap-2 text-lg font-semibold text-text-primary">
          <LayoutTemplate size={18} aria-hidden />
          Sjabloon
        </h2>
        <label htmlFor="appearance-template" className="mb-1 block text-sm font-medium text-text-secondary">
          Kies een sjabloon
        </label>
        <select
          id="appearance-template"
          className={SETTINGS_INPUT}
          value={props.template}
          onChange={(e) => props.onTemplateChange(e.target.value as TemplateId)}
        >
          {INVOICE_TEMPLATES.map((t) => (
            <option key={t.id} value={t.id}>
              {t.name}
            </option>
          ))}
        </select>
        <p className="mt-2 text-sm text-text-secondary">{templateById(props.template).description}</p>
        <p className="mt-2 text-xs text-warning">
          Let op: een ander sjabloon zet de kleuren terug naar de standaard van dat sjabloon.
        </p>
      </Card>

      <Card>
        <h2 className="mb-3 text-lg font-semibold text-text-primary">Logo</h2>
        <button
          type="button"
          data-logo-upload
          onClick={props.onUploadLogo}
          className="flex w-full flex-col items-center justify-center gap-1 rounded-lg border-2 border-dashed border-border p-4 text-text-secondary hover:border-accent-primary"
        >
          {props.logoPreview ? (
            <img src={props.logoPreview} alt="Logo preview" className="max-h-24 max-w-full object-contain" />
          ) : (
            <>
              <ImageUp size={28} aria-hidden />
              <span className="text-sm font-medium">Upload een logo</span>
              <span className="text-xs text-text-muted">PNG, JPG, SVG</span>
            </>
          )}
        </button>
        {props.logoPreview && (
          <button type="button" className="btn-secondary mt-2 w-full" onClick={props.onRemoveLogo}>
            Logo verwijderen
          </button>
        )}
        <div className="mt-4">
          <label htmlFor="appearance-logo-size" className="flex justify-between text-sm font-medium text-text-secondary">
            <span>Grootte</span>
            <span>{props.logoSize}pt</span>
          </label>
          <input
            id="appearance-logo-size"
            type="range"
            min={20}
            max={200}
            step={5}
            value={props.logoSize}
            onChange={(e) => props.onLogoSizeChange(Number(e.target.value))}
            className="w-full"
          />
          <div className="flex justify-between text-xs text-text-muted">
            <span>Klein</span>
            <span>Groot</span>
          </div>
        </div>
        <div className="mt-4">
          <span className="mb-1 block text-sm font-medium text-text-secondary">Uitlijning (PDF)</span>
          <div role="group" aria-label="Uitlijning (PDF)" className="grid grid-cols-3 gap-2">
            {ALIGNMENTS.map(({ value, label }) => {
              const active = props.logoAlignment === value;
              return (
                <button
                  key={value}
                  type="button"
                  aria-pressed={active}
                  onClick={() => props.onLogoAlignmentChange(value)}
                  className={`rounded-lg border px-3 py-1.5 text-sm ${
                    active
                      ? 'border-accent-primary bg-accent-primary text-on-accent'
                      : 'border-border text-text-primary hover:border-accent-primary'
                  }`}
                >
                  {label}
                </button>
              );
            })}
          </div>
        </div>
      </Card>

      <Card>
        <h2 className="mb-3 text-lg font-semibold text-text-primary">Weergave</h2>
        <label className="flex items-start gap-2 text-sm text-text-primary">
          <input
            type="checkbox"
            className="mt-0.5"
            checked={props.hideCompanyName}
            onChange={(e) => props.onHideCompanyNameChange(e.target.checked)}
          />
          <span>
            Bedrijfsnaam verbergen op facturen
            <span className="mt-1 block text-xs text-text-muted">
              Logo blijft zichtbaar; alleen de bedrijfsnaam wordt niet getoond in de preview en in de PDF.
            </span>
          </span>
        </label>
        <label
          htmlFor="appearance-font"
          className="mb-1 mt-4 flex items-center gap-2 text-sm font-medium text-text-secondary"
        >
          <Type size={16} aria-hidden />
          Lettertype
        </label>
        <select
          id="appearance-font"
          className={SETTINGS_INPUT}
          value={props.invoiceFont}
          onChange={(e) => props.onInvoiceFontChange(e.target.value as FontId)}
        >
          {INVOICE_FONT_OPTIONS.map((f) => (
            <option key={f.id} value={f.id}>
              {f.name}
            </option>
          ))}
        </select>
        <p className="mt-1 text-xs text-text-muted">Gebruikt in de preview en in de uitgevoerde PDF.</p>
      </Card>

      <Card>
        <h2 className="mb-3 flex items-center gap-2 text-lg font-semibold text-text-primary">
          <Palette size={18} aria-hidden />
          Kleuren
        </h2>
        <div className="space-y-4">
          <ColorField
            id="appearance-primary"
            label="Primaire Kleur"
            description="Wordt gebruikt voor headers en accenten"
            value={colors.primary}
            onChange={(v) => onColorChange('primary', v)}
          />
          <ColorField
            id="appearance-secondary"
            label="Secundaire Kleur"
            description="Wordt gebruikt voor teksten en details"
            value={colors.secondary}
            onChange={(v) => onColorChange('secondary', v)}
          />
          <ColorField
            id="appearance-accent"
            label="Accent Kleur"
            description="Wordt gebruikt voor labels en markeringen"
            value={colors.accent}
            onChange={(v) => onColorChange('accent', v)}
          />
        </div>
      </Card>
    </div>
  );
}
