// The pages of the sidebar, in its order, and the name it shows.
export const APP_NAME = 'Brevaan';
export const APP_VERSION = '0.5.0';

export type PageId =
  | 'dashboard'
  | 'businesses'
  | 'offertes'
  | 'invoices'
  | 'expenses'
  | 'vat'
  | 'reports'
  | 'settings';

export type NavIcon =
  | 'layout-dashboard'
  | 'building-2'
  | 'clipboard-list'
  | 'file-text'
  | 'receipt-euro'
  | 'percent'
  | 'chart-column'
  | 'settings';

export interface NavItem {
  id: PageId;
  label: string;
  icon: NavIcon;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { id: 'dashboard', label: 'Dashboard', icon: 'layout-dashboard' },
  { id: 'businesses', label: 'Relaties', icon: 'building-2' },
  { id: 'offertes', label: 'Offertes', icon: 'clipboard-list' },
  { id: 'invoices', label: 'Facturen', icon: 'file-text' },
  { id: 'expenses', label: 'Uitgaven', icon: 'receipt-euro' },
  { id: 'vat', label: 'BTW', icon: 'percent' },
  { id: 'reports', label: 'Rapporten', icon: 'chart-column' },
  { id: 'settings', label: 'Instellingen', icon: 'settings' },
];
