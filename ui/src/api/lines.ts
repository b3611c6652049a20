// The one line shape of invoices, credit notes, quotes and expenses as the
// channel carries it. Amounts in whole cents; `quantity` and `vat_rate` are
// plain numbers (21 means 21 %).

export interface DocumentLine {
  id: string | null;
  description: string;
  quantity: number;
  unit_price: number;
  vat_rate: number;
  total: number;
  created_at: string | null;
}
