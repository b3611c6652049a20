// Every command the web application declares, by domain, as the contract test
// (e2e/contract.e2e.ts) compares them with the core's command table. A new
// domain file adds its declaration here.
import { businessCommands } from './businesses';
import { keysOf } from './client';
import type { CommandKeys } from './client';
import { companyCommands } from './company';
import { contactCommands } from './contacts';
import { creditNoteCommands } from './creditNotes';
import { expenseCategoryCommands } from './expenseCategories';
import { expenseCommands } from './expenses';
import { fileCommands } from './files';
import { fontCommands } from './fonts';
import { invoiceCommands } from './invoices';
import { mailCommands } from './mail';
import { notificationCommands } from './notifications';
import { offerteCommands } from './offertes';
import { onboardingCommands } from './onboarding';
import { pdfExportCommands } from './pdfExport';
import { reportCommands } from './reports';
import { telemetryCommands } from './telemetry';
import { updateCommands } from './update';
import { vatCommands } from './vat';

/** Each domain file's declarations, under the file's name. */
export const CLIENT_DOMAINS: Readonly<Record<string, CommandKeys>> = {
  businesses: keysOf(businessCommands),
  company: keysOf(companyCommands),
  contacts: keysOf(contactCommands),
  creditNotes: keysOf(creditNoteCommands),
  expenseCategories: keysOf(expenseCategoryCommands),
  expenses: keysOf(expenseCommands),
  files: keysOf(fileCommands),
  fonts: keysOf(fontCommands),
  invoices: keysOf(invoiceCommands),
  mail: keysOf(mailCommands),
  notifications: keysOf(notificationCommands),
  offertes: keysOf(offerteCommands),
  onboarding: keysOf(onboardingCommands),
  pdfExport: keysOf(pdfExportCommands),
  reports: keysOf(reportCommands),
  telemetry: keysOf(telemetryCommands),
  update: keysOf(updateCommands),
  vat: keysOf(vatCommands),
};

/**
 * Declared here, not yet in the core's command table. The contract test
 * accepts these names only while the core lacks them: the commit that adds
 * one to the core takes it off this list (and the test then checks its keys).
 */
export const PENDING_IN_CORE: readonly string[] = [
];

/**
 * In the core's table but never called by the web application (scripts and
 * the desktop shell use them). The contract test accepts these names only
 * where the core has them and the client does not declare them.
 */
export const CORE_ONLY: readonly string[] = [];

// ---- Records: the contract test holds every exported interface named after
// a core record (or renamed below) to the keys and types the core writes.

/** Core records that carry another name in the client. */
export const RECORD_NAMES: Readonly<Record<string, string>> = {
  CreateOfferteInput: 'NewOfferte',
};

/**
 * Core records the client declares no interface for: the requests it builds
 * in place from their parts, and what only the core reads (its own files and
 * the release manifest).
 */
export const CORE_ONLY_RECORDS: readonly string[] = [
  'CreateCreditNoteRequest',
  'CreateExpenseRequest',
  'CreateInvoiceRequest',
  'CreateOfferteRequest',
  'PlatformAsset',
  'RawManifest',
  'TelemetryConfig',
  'UpdateCreditNoteRequest',
  'UpdateOfferteRequest',
];

/** Records the client only sends, never reads back: a field may be plain text where the core also takes null. */
export const SENT_ONLY_RECORDS: readonly string[] = ['OnboardingCompany'];
