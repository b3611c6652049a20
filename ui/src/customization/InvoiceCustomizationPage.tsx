// The invoice-appearance page: layout, colours, logo, hidden company name and
// PDF font, with a live preview of a sample invoice. Everything is kept in the
// company record and stored only when the user saves. The preview is the
// typesetter's own picture of the sample invoice for the record that saving
// would store, so it shows what the PDF prints.
import { ArrowLeft } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { getCompany, updateCompany } from '../api/company';
import type { Company } from '../api/company';
import { copyAttachment, getLogoBase64 } from '../api/files';
import { ensureInvoiceFontCached } from '../api/fonts';
import { setFormattingSettings } from '../domain/format';
import { AlertBanner } from '../kit/AlertBanner';
import { Loading } from '../kit/Loading';
import { PageHeading } from '../kit/PageHeading';
import { SaveControls, useSaveStatus } from '../kit/SaveStatus';
import { openDialog } from '../shell/platform';
import {
  DEFAULT_INVOICE_COLORS,
  fontMissingText,
  isFontId,
  isTemplateId,
  templateById,
  toAlignment,
  validColorOr,
} from './appearance';
import type { FontId, InvoiceColors, LogoAlignment, TemplateId } from './appearance';
import { CustomizationSidebar } from './CustomizationSidebar';
import { useInvoicePreview } from './useInvoicePreview';
import type { InvoicePreviewState } from './useInvoicePreview';

export interface InvoiceCustomizationPageProps {
  onBack: () => void;
}


export const UPLOAD_ERROR_TEXT = 'Fout bij uploaden van logo. Probeer een ander bestand.';
/** The core's refusal of a logo the PDFs could not use, shown as it stands. */
export const LOGO_TOO_LARGE_TEXT = 'Het logo is groter dan 10 MB. Kies een kleiner bestand.';

const LOGO_FILTERS = [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'svg'] }];

export const PREVIEW_FAILED_TEXT = 'Het voorbeeld kon niet worden gemaakt.';

interface Appearance {
  template: TemplateId;
  colors: InvoiceColors;
  hideCompanyName: boolean;
  invoiceFont: FontId;
  logoSize: number;
  logoAlignment: LogoAlignment;
}

/** The company record that saving stores: the page's record with its choices, malformed colours as the defaults. */
function storedRecord(company: Company, look: Appearance): Company {
  return {
    ...company,
    primary_color: validColorOr(look.colors.primary, DEFAULT_INVOICE_COLORS.primary),
    secondary_color: validColorOr(look.colors.secondary, DEFAULT_INVOICE_COLORS.secondary),
    accent_color: validColorOr(look.colors.accent, DEFAULT_INVOICE_COLORS.accent),
    invoice_template: look.template,
    hide_company_name_in_invoice: look.hideCompanyName,
    invoice_font: look.invoiceFont === 'default' ? null : look.invoiceFont,
    logo_size: look.logoSize,
    logo_alignment: look.logoAlignment,
  };
}

function PreviewSheet({ drawn, failed }: InvoicePreviewState) {
  return (
    <div data-testid="invoice-preview" className="mx-auto w-full max-w-[794px]">
      {drawn ? (
        <img src={drawn.image} alt="Voorbeeld van de factuur" className="block h-auto w-full bg-white shadow-md" />
      ) : (
        !failed && <p className="text-text-secondary">Voorbeeld wordt gemaakt...</p>
      )}
      {failed && (
        <p role="alert" className="mt-2 text-sm text-danger">
          {PREVIEW_FAILED_TEXT}
        </p>
      )}
    </div>
  );
}

export function InvoiceCustomizationPage({ onBack }: InvoiceCustomizationPageProps) {
  const [company, setCompany] = useState<Company | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const saveStatus = useSaveStatus();
  const [uploadError, setUploadError] = useState<string | null>(null);
  const [logoPreview, setLogoPreview] = useState<string | null>(null);
  const [template, setTemplate] = useState<TemplateId>('modern');
  const [colors, setColors] = useState<InvoiceColors>(DEFAULT_INVOICE_COLORS);
  const [hideCompanyName, setHideCompanyName] = useState(false);
  const [invoiceFont, setInvoiceFont] = useState<FontId>('default');
  const [logoSize, setLogoSize] = useState(60);
  const [logoAlignment, setLogoAlignment] = useState<LogoAlignment>('left');

  const record = useMemo(
    () =>
      company && !loading
        ? storedRecord(company, { template, colors, hideCompanyName, invoiceFont, logoSize, logoAlignment })
        : null,
    [company, loading, template, colors, hideCompanyName, invoiceFont, logoSize, logoAlignment],
  );
  const preview = useInvoicePreview(record);
  const fontMissing =
    invoiceFont !== 'default' &&
    preview.drawn !== null &&
    preview.drawn.record.invoice_font === invoiceFont &&
    !preview.drawn.fontAvailable;

  useEffect(() => {
    let gone = false;
    void (async () => {
      try {
        const loaded = await getCompany();
        if (gone) return;
        setCompany(loaded);
        setColors({
          primary: validColorOr(loaded.primary_color, DEFAULT_INVOICE_COLORS.primary),
          secondary: validColorOr(loaded.secondary_color, DEFAULT_INVOICE_COLORS.secondary),
          accent: validColorOr(loaded.accent_color, DEFAULT_INVOICE_COLORS.accent),
        });
        if (isTemplateId(loaded.invoice_template)) setTemplate(loaded.invoice_template);
        setHideCompanyName(loaded.hide_company_name_in_invoice === true);
        setInvoiceFont(isFontId(loaded.invoice_font) ? loaded.invoice_font : 'default');
        if (typeof loaded.logo_size === 'number') setLogoSize(loaded.logo_size);
        if (typeof loaded.logo_alignment === 'string' && loaded.logo_alignment !== '') {
          setLogoAlignment(toAlignment(loaded.logo_alignment));
        }
        if (loaded.logo_path) {
          try {
            const data = await getLogoBase64(loaded.logo_path);
            if (!gone) setLogoPreview(data);
          } catch (error) {
            console.error('Failed to load logo:', error);
          }
        }
      } catch (error) {
        console.error('Failed to load company:', error);
      } finally {
        if (!gone) setLoading(false);
      }
    })();
    return () => {
      gone = true;
    };
  }, []);

  const changeTemplate = (id: TemplateId) => {
    setTemplate(id);
    setColors({ ...templateById(id).colors });
  };

  const uploadLogo = async () => {
    try {
      const chosen = await openDialog({ multiple: false, filters: LOGO_FILTERS });
      if (typeof chosen !== 'string') return;
      const relativePath = await copyAttachment(chosen, 'logo');
      const data = await getLogoBase64(relativePath);
      setLogoPreview(data);
      setCompany((current) => (current ? { ...current, logo_path: relativePath } : current));
      setUploadError(null);
    } catch (error) {
      console.error('Failed to upload logo:', error);
      setUploadError(error === LOGO_TOO_LARGE_TEXT ? LOGO_TOO_LARGE_TEXT : UPLOAD_ERROR_TEXT);
    }
  };

  const removeLogo = () => {
    setLogoPreview(null);
    setCompany((current) => (current ? { ...current, logo_path: null } : current));
  };

  const save = async () => {
    if (!record || saving) return;
    setSaving(true);
    saveStatus.start();
    try {
      await updateCompany(record);
      setCompany(record);
      setFormattingSettings(record);
      if (invoiceFont !== 'default') {
        try {
          await ensureInvoiceFontCached(invoiceFont);
        } catch (error) {
          console.warn('Could not cache invoice font for PDF:', error);
        }
        // The font may be in the cache now: the preview says so, or still says it is not.
        preview.redraw();
      }
      saveStatus.finish('success');
    } catch (error) {
      console.error('Failed to save settings:', error);
      saveStatus.finish('error');
    } finally {
      setSaving(false);
    }
  };

  const backButton = (
    <button type="button" className="btn-secondary" aria-label="Terug" onClick={onBack}>
      <ArrowLeft size={16} aria-hidden />
    </button>
  );

  if (loading || !company) {
    // The way back stays, so a company that cannot be read leaves no dead end.
    return (
      <div className="flex items-center gap-4 p-6">
        {backButton}
        <Loading place="line" />
      </div>
    );
  }

  return (
    <div className="space-y-6 p-6">
      <PageHeading title="Factuur Opmaak" subtitle="Pas het uiterlijk van je facturen aan" back={backButton}>
        <SaveControls status={saveStatus.status} saving={saving} onSave={() => void save()} />
      </PageHeading>

      <div className="flex flex-col gap-6 lg:flex-row lg:items-start">
        <div className="w-full shrink-0 space-y-4 lg:w-80">
          {uploadError && (
            <AlertBanner variant="error" onDismiss={() => setUploadError(null)}>
              {uploadError}
            </AlertBanner>
          )}
          <CustomizationSidebar
            template={template}
            onTemplateChange={changeTemplate}
            colors={colors}
            onColorChange={(key, value) => setColors((current) => ({ ...current, [key]: value }))}
            logoPreview={logoPreview}
            onUploadLogo={() => void uploadLogo()}
            onRemoveLogo={removeLogo}
            logoSize={logoSize}
            onLogoSizeChange={setLogoSize}
            logoAlignment={logoAlignment}
            onLogoAlignmentChange={setLogoAlignment}
            hideCompanyName={hideCompanyName}
            onHideCompanyNameChange={setHideCompanyName}
            invoiceFont={invoiceFont}
            onInvoiceFontChange={setInvoiceFont}
          />
        </div>
        <div className="min-w-0 flex-1 overflow-x-auto">
          {fontMissing && (
            <p role="note" className="mx-auto mb-3 max-w-[794px] text-sm text-warning">
              {fontMissingText(invoiceFont)}
            </p>
          )}
          <PreviewSheet drawn={preview.drawn} failed={preview.failed} />
        </div>
      </div>
    </div>
  );
}
