-- The schema of a new administration's database. Every statement can run
-- again on a complete database without effect. Columns added later by the
-- migrations at open are not here: they are appended by those migrations.

CREATE TABLE IF NOT EXISTS companies (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    trade_name TEXT,
    legal_form TEXT NOT NULL CHECK(legal_form IN ('sole_proprietor', 'bv', 'nv', 'vof', 'other')),
    address TEXT NOT NULL,
    country TEXT NOT NULL,
    kvk_number TEXT,
    vat_number TEXT,
    iban TEXT,
    bic TEXT,
    default_payment_term INTEGER NOT NULL DEFAULT 30,
    is_kor BOOLEAN NOT NULL DEFAULT 0,
    logo_path TEXT,
    email TEXT,
    phone TEXT,
    date_format TEXT NOT NULL DEFAULT 'DD-MM-YYYY',
    currency TEXT NOT NULL DEFAULT 'EUR',
    currency_symbol TEXT NOT NULL DEFAULT '€',
    decimal_separator TEXT NOT NULL DEFAULT ',',
    thousands_separator TEXT NOT NULL DEFAULT '.',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS businesses (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL,
    name TEXT NOT NULL,
    trade_name TEXT,
    legal_form TEXT CHECK(legal_form IN ('sole_proprietor', 'bv', 'nv', 'vof', 'other')),
    address TEXT,
    country TEXT,
    vat_number TEXT,
    kvk_number TEXT,
    website TEXT,
    email TEXT,
    phone TEXT,
    payment_term INTEGER,
    is_customer BOOLEAN NOT NULL DEFAULT 1,
    is_supplier BOOLEAN NOT NULL DEFAULT 0,
    notes TEXT,
    is_active BOOLEAN NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS business_contacts (
    id TEXT PRIMARY KEY NOT NULL,
    business_id TEXT NOT NULL,
    gender TEXT CHECK(gender IN ('male', 'female', 'other')),
    first_name TEXT NOT NULL,
    middle_name TEXT,
    last_name TEXT NOT NULL,
    role TEXT,
    email TEXT,
    phone TEXT,
    is_primary BOOLEAN NOT NULL DEFAULT 0,
    receives_invoices BOOLEAN NOT NULL DEFAULT 0,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (business_id) REFERENCES businesses(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS invoices (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL,
    business_id TEXT NOT NULL,
    contact_id TEXT,
    invoice_number TEXT NOT NULL UNIQUE,
    invoice_date TEXT NOT NULL,
    due_date TEXT NOT NULL,
    status TEXT NOT NULL CHECK(status IN ('draft', 'sent', 'paid', 'overdue', 'cancelled')),
    subtotal INTEGER NOT NULL,
    vat_total INTEGER NOT NULL,
    total INTEGER NOT NULL,
    paid_at TEXT,
    sent_at TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE,
    FOREIGN KEY (business_id) REFERENCES businesses(id),
    FOREIGN KEY (contact_id) REFERENCES business_contacts(id)
);

CREATE TABLE IF NOT EXISTS invoice_lines (
    id TEXT PRIMARY KEY NOT NULL,
    invoice_id TEXT NOT NULL,
    description TEXT NOT NULL,
    quantity REAL NOT NULL,
    unit_price INTEGER NOT NULL,
    vat_rate REAL NOT NULL,
    total INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (invoice_id) REFERENCES invoices(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS expense_categories (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    is_vat_deductible BOOLEAN NOT NULL DEFAULT 1,
    is_active BOOLEAN NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE,
    UNIQUE(company_id, name)
);

CREATE TABLE IF NOT EXISTS expenses (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL,
    business_id TEXT,
    date TEXT NOT NULL,
    description TEXT NOT NULL,
    amount INTEGER NOT NULL,
    vat_amount INTEGER NOT NULL,
    category TEXT NOT NULL,
    payment_method TEXT NOT NULL CHECK(payment_method IN ('bank_transfer', 'cash', 'card', 'other')),
    receipt_path TEXT,
    notes TEXT,
    paid_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    receipt_name TEXT,
    vat_deductible BOOLEAN NOT NULL DEFAULT 1,
    FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE,
    FOREIGN KEY (business_id) REFERENCES businesses(id)
);

CREATE TABLE IF NOT EXISTS expense_lines (
    id TEXT PRIMARY KEY NOT NULL,
    expense_id TEXT NOT NULL,
    description TEXT NOT NULL,
    quantity REAL NOT NULL,
    unit_price INTEGER NOT NULL,
    vat_rate REAL NOT NULL,
    total INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (expense_id) REFERENCES expenses(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS offerte_sequences (
    company_id TEXT NOT NULL,
    year INTEGER NOT NULL,
    last_number INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (company_id, year)
);

CREATE TABLE IF NOT EXISTS offertes (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL,
    business_id TEXT NOT NULL,
    contact_id TEXT,
    offerte_number TEXT NOT NULL,
    offerte_date TEXT NOT NULL,
    valid_until TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'concept' CHECK(status IN ('concept', 'verstuurd', 'geaccepteerd', 'afgewezen')),
    subject TEXT,
    intro_text TEXT,
    outro_text TEXT,
    subtotal INTEGER NOT NULL DEFAULT 0,
    vat_total INTEGER NOT NULL DEFAULT 0,
    total INTEGER NOT NULL DEFAULT 0,
    invoice_id TEXT,
    notes TEXT,
    archived_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE,
    FOREIGN KEY (business_id) REFERENCES businesses(id),
    FOREIGN KEY (contact_id) REFERENCES business_contacts(id),
    FOREIGN KEY (invoice_id) REFERENCES invoices(id),
    UNIQUE(company_id, offerte_number)
);

CREATE TABLE IF NOT EXISTS offerte_lines (
    id TEXT PRIMARY KEY NOT NULL,
    offerte_id TEXT NOT NULL,
    description TEXT NOT NULL,
    quantity REAL NOT NULL DEFAULT 1,
    unit_price INTEGER NOT NULL DEFAULT 0,
    vat_rate REAL NOT NULL DEFAULT 21,
    total INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (offerte_id) REFERENCES offertes(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS offerte_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    offerte_id TEXT NOT NULL,
    event_type TEXT NOT NULL,
    old_value TEXT,
    new_value TEXT,
    event_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (offerte_id) REFERENCES offertes(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS credit_note_sequences (
    company_id TEXT NOT NULL,
    year INTEGER NOT NULL,
    last_number INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (company_id, year)
);

CREATE TABLE IF NOT EXISTS credit_notes (
    id TEXT PRIMARY KEY NOT NULL,
    company_id TEXT NOT NULL,
    business_id TEXT NOT NULL,
    contact_id TEXT,
    original_invoice_id TEXT NOT NULL,
    credit_note_number TEXT NOT NULL UNIQUE,
    credit_note_date TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'draft' CHECK(status IN ('draft', 'sent')),
    subtotal INTEGER NOT NULL DEFAULT 0,
    vat_total INTEGER NOT NULL DEFAULT 0,
    total INTEGER NOT NULL DEFAULT 0,
    sent_at TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (company_id) REFERENCES companies(id) ON DELETE CASCADE,
    FOREIGN KEY (business_id) REFERENCES businesses(id),
    FOREIGN KEY (contact_id) REFERENCES business_contacts(id),
    FOREIGN KEY (original_invoice_id) REFERENCES invoices(id)
);

CREATE TABLE IF NOT EXISTS credit_note_lines (
    id TEXT PRIMARY KEY NOT NULL,
    credit_note_id TEXT NOT NULL,
    description TEXT NOT NULL,
    quantity REAL NOT NULL DEFAULT 1,
    unit_price INTEGER NOT NULL DEFAULT 0,
    vat_rate REAL NOT NULL DEFAULT 21,
    total INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (credit_note_id) REFERENCES credit_notes(id) ON DELETE CASCADE
);

-- Document numbers that have left the program: their document was exported
-- as a PDF or handed to the mail program. Such a number is never issued
-- again, also after its draft was deleted or moved to another year.
CREATE TABLE IF NOT EXISTS released_numbers (
    kind TEXT NOT NULL CHECK(kind IN ('invoice', 'credit_note', 'offerte')),
    number TEXT NOT NULL,
    released_at TEXT NOT NULL,
    PRIMARY KEY (kind, number)
);

-- Numbers whose document is being written out at this moment (a PDF export
-- or a mail hand-off under way, `writers` of them): taken, as a released
-- number is, until the writing ends. A written PDF moves the number to
-- released_numbers; a PDF that was never written frees it again. A row that
-- a crash left behind keeps its number taken (the PDF may have been written).
CREATE TABLE IF NOT EXISTS pending_releases (
    kind TEXT NOT NULL CHECK(kind IN ('invoice', 'credit_note', 'offerte')),
    number TEXT NOT NULL,
    writers INTEGER NOT NULL DEFAULT 1,
    started_at TEXT NOT NULL,
    PRIMARY KEY (kind, number)
);

-- The parties as a sent document printed them: its company's and relation's
-- fields and its contact person's name, copied when the invoice, credit note
-- or quote is marked sent. Every later PDF of it reads these instead of
-- today's records; a draft has no row.
CREATE TABLE IF NOT EXISTS printed_parties (
    document_id TEXT PRIMARY KEY NOT NULL,
    company_name TEXT,
    company_trade_name TEXT,
    company_legal_form TEXT,
    company_address TEXT,
    company_country TEXT,
    company_kvk_number TEXT,
    company_vat_number TEXT,
    company_iban TEXT,
    company_bic TEXT,
    company_default_payment_term INTEGER,
    company_is_kor BOOLEAN,
    company_email TEXT,
    company_phone TEXT,
    company_date_format TEXT,
    company_currency TEXT,
    company_currency_symbol TEXT,
    company_decimal_separator TEXT,
    company_thousands_separator TEXT,
    business_name TEXT,
    business_trade_name TEXT,
    business_legal_form TEXT,
    business_address TEXT,
    business_country TEXT,
    business_vat_number TEXT,
    business_kvk_number TEXT,
    business_website TEXT,
    business_email TEXT,
    business_phone TEXT,
    business_payment_term INTEGER,
    contact_first_name TEXT,
    contact_middle_name TEXT,
    contact_last_name TEXT
);

CREATE INDEX IF NOT EXISTS idx_businesses_company ON businesses(company_id);
CREATE INDEX IF NOT EXISTS idx_businesses_customer ON businesses(is_customer);
CREATE INDEX IF NOT EXISTS idx_businesses_supplier ON businesses(is_supplier);
CREATE INDEX IF NOT EXISTS idx_contacts_business ON business_contacts(business_id);
CREATE INDEX IF NOT EXISTS idx_invoices_company ON invoices(company_id);
CREATE INDEX IF NOT EXISTS idx_invoices_business ON invoices(business_id);
CREATE INDEX IF NOT EXISTS idx_invoices_status ON invoices(status);
CREATE INDEX IF NOT EXISTS idx_invoices_date ON invoices(invoice_date);
-- The report sums of a period read only their index entries: the payment
-- date first, then what the sums filter on and add up.
CREATE INDEX IF NOT EXISTS idx_invoices_paid_sums ON invoices(paid_at, status, company_id, subtotal);
-- The dashboard's outstanding amount: the open invoices only, with their totals.
CREATE INDEX IF NOT EXISTS idx_invoices_open_totals ON invoices(company_id, status, id, total) WHERE status IN ('sent', 'overdue');
-- The list's count of overdue invoices: every sent one with its due date and
-- total, read without the row (status leads so that the planner takes it
-- over idx_invoices_status).
CREATE INDEX IF NOT EXISTS idx_invoices_sent_due ON invoices(status, due_date, total, id) WHERE status = 'sent';
CREATE INDEX IF NOT EXISTS idx_invoice_lines_invoice ON invoice_lines(invoice_id);
-- The VAT return's look for documents whose date names no real day (the
-- rest of a period comes from the date index): these indexes hold only such
-- rows, so the look costs nothing however many years are stored. Their
-- conditions are the VAT read's own words, which is how the look finds them.
-- date() is given only a text of a date's shape: on "now" it would read the
-- clock, which an index refuses (the row could then not be stored).
CREATE INDEX IF NOT EXISTS idx_invoices_undated ON invoices(invoice_date) WHERE CASE WHEN substr(invoice_date, 1, 10) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN coalesce(date(substr(invoice_date, 1, 10), '+0 days') = substr(invoice_date, 1, 10), 0) ELSE 0 END = 0;
-- The invoice list's search, which holds a term anywhere in the number or
-- names the customer: every invoice's number, customer and date, read in
-- place of the table's rows (an eighth of their size), the rows themselves
-- only for the invoices it keeps.
CREATE INDEX IF NOT EXISTS idx_invoices_search ON invoices(invoice_number, business_id, invoice_date);
-- The invoice numbering's lookup: the highest sequence number of one year's prefix.
CREATE INDEX IF NOT EXISTS idx_invoices_number_sequence ON invoices(upper(substr(invoice_number, 1, 9)), CAST(substr(invoice_number, 10) AS INTEGER));
CREATE INDEX IF NOT EXISTS idx_expenses_company ON expenses(company_id);
CREATE INDEX IF NOT EXISTS idx_expenses_date ON expenses(date);
CREATE INDEX IF NOT EXISTS idx_expenses_undated ON expenses(date) WHERE CASE WHEN substr(date, 1, 10) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN coalesce(date(substr(date, 1, 10), '+0 days') = substr(date, 1, 10), 0) ELSE 0 END = 0;
CREATE INDEX IF NOT EXISTS idx_expenses_paid_sums ON expenses(paid_at, company_id, category, amount);
-- The expense list's figures by category read only their index entries.
CREATE INDEX IF NOT EXISTS idx_expenses_category_sums ON expenses(category, amount, vat_amount);
CREATE INDEX IF NOT EXISTS idx_expense_lines_expense ON expense_lines(expense_id);
CREATE INDEX IF NOT EXISTS idx_offertes_company_status ON offertes(company_id, status);
CREATE INDEX IF NOT EXISTS idx_offertes_business ON offertes(business_id);
CREATE INDEX IF NOT EXISTS idx_offertes_valid_until ON offertes(valid_until);
CREATE INDEX IF NOT EXISTS idx_offertes_archived ON offertes(archived_at);
CREATE INDEX IF NOT EXISTS idx_offerte_lines_offerte ON offerte_lines(offerte_id);
CREATE INDEX IF NOT EXISTS idx_credit_notes_company ON credit_notes(company_id);
CREATE INDEX IF NOT EXISTS idx_credit_notes_original_invoice ON credit_notes(original_invoice_id);
CREATE INDEX IF NOT EXISTS idx_credit_notes_undated ON credit_notes(credit_note_date) WHERE CASE WHEN substr(credit_note_date, 1, 10) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN coalesce(date(substr(credit_note_date, 1, 10), '+0 days') = substr(credit_note_date, 1, 10), 0) ELSE 0 END = 0;
CREATE INDEX IF NOT EXISTS idx_credit_notes_date_sums ON credit_notes(credit_note_date, status, company_id, original_invoice_id, subtotal);
-- What the sent credit notes take off each open invoice.
CREATE INDEX IF NOT EXISTS idx_credit_notes_sent_totals ON credit_notes(original_invoice_id, status, total) WHERE status = 'sent';
CREATE INDEX IF NOT EXISTS idx_credit_note_lines_credit_note ON credit_note_lines(credit_note_id);
CREATE INDEX IF NOT EXISTS idx_offerte_events_offerte ON offerte_events(offerte_id);

-- The years the reports can be asked for, each with the number of document
-- dates in it (an invoice's date unless it is a draft and its payment date,
-- an expense's date and payment date, a sent credit note's date), kept by the
-- triggers below, so the list of years is read without passing every row.
CREATE TABLE IF NOT EXISTS report_years (
    year INTEGER PRIMARY KEY NOT NULL,
    documents INTEGER NOT NULL DEFAULT 0
);

CREATE TRIGGER IF NOT EXISTS report_years_invoice_insert AFTER INSERT ON invoices BEGIN
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.invoice_date) AS INTEGER), 1
      WHERE strftime('%Y', NEW.invoice_date) IS NOT NULL AND NEW.status != 'draft' ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.paid_at) AS INTEGER), 1
      WHERE strftime('%Y', NEW.paid_at) IS NOT NULL AND NEW.status = 'paid' AND NEW.paid_at IS NOT NULL ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
END;

CREATE TRIGGER IF NOT EXISTS report_years_invoice_update AFTER UPDATE OF invoice_date, status, paid_at ON invoices BEGIN
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.invoice_date) AS INTEGER) AND OLD.status != 'draft';
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.paid_at) AS INTEGER) AND OLD.status = 'paid' AND OLD.paid_at IS NOT NULL;
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.invoice_date) AS INTEGER), 1
      WHERE strftime('%Y', NEW.invoice_date) IS NOT NULL AND NEW.status != 'draft' ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.paid_at) AS INTEGER), 1
      WHERE strftime('%Y', NEW.paid_at) IS NOT NULL AND NEW.status = 'paid' AND NEW.paid_at IS NOT NULL ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
END;

CREATE TRIGGER IF NOT EXISTS report_years_invoice_delete AFTER DELETE ON invoices BEGIN
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.invoice_date) AS INTEGER) AND OLD.status != 'draft';
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.paid_at) AS INTEGER) AND OLD.status = 'paid' AND OLD.paid_at IS NOT NULL;
END;

CREATE TRIGGER IF NOT EXISTS report_years_expense_insert AFTER INSERT ON expenses BEGIN
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.date) AS INTEGER), 1
      WHERE strftime('%Y', NEW.date) IS NOT NULL ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.paid_at) AS INTEGER), 1
      WHERE strftime('%Y', NEW.paid_at) IS NOT NULL AND NEW.paid_at IS NOT NULL ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
END;

CREATE TRIGGER IF NOT EXISTS report_years_expense_update AFTER UPDATE OF date, paid_at ON expenses BEGIN
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.date) AS INTEGER);
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.paid_at) AS INTEGER) AND OLD.paid_at IS NOT NULL;
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.date) AS INTEGER), 1
      WHERE strftime('%Y', NEW.date) IS NOT NULL ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.paid_at) AS INTEGER), 1
      WHERE strftime('%Y', NEW.paid_at) IS NOT NULL AND NEW.paid_at IS NOT NULL ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
END;

CREATE TRIGGER IF NOT EXISTS report_years_expense_delete AFTER DELETE ON expenses BEGIN
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.date) AS INTEGER);
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.paid_at) AS INTEGER) AND OLD.paid_at IS NOT NULL;
END;

CREATE TRIGGER IF NOT EXISTS report_years_credit_note_insert AFTER INSERT ON credit_notes BEGIN
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.credit_note_date) AS INTEGER), 1
      WHERE strftime('%Y', NEW.credit_note_date) IS NOT NULL AND NEW.status = 'sent' ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
END;

CREATE TRIGGER IF NOT EXISTS report_years_credit_note_update AFTER UPDATE OF credit_note_date, status ON credit_notes BEGIN
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.credit_note_date) AS INTEGER) AND OLD.status = 'sent';
    INSERT INTO report_years (year, documents) SELECT CAST(strftime('%Y', NEW.credit_note_date) AS INTEGER), 1
      WHERE strftime('%Y', NEW.credit_note_date) IS NOT NULL AND NEW.status = 'sent' ON CONFLICT(year) DO UPDATE SET documents = documents + 1;
END;

CREATE TRIGGER IF NOT EXISTS report_years_credit_note_delete AFTER DELETE ON credit_notes BEGIN
    UPDATE report_years SET documents = documents - 1 WHERE year = CAST(strftime('%Y', OLD.credit_note_date) AS INTEGER) AND OLD.status = 'sent';
END;
