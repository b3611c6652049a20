#include "records/text_bounds.h"

#include <array>

namespace brevaan::records {

namespace {

struct KeyBound {
  std::string_view key;
  TextBound bound;
};

// Names and short codes a line or two of a letterhead holds; texts of a few
// paragraphs; paths as long as the system's own limit.
constexpr size_t kName = 200;
constexpr size_t kLine = 500;
constexpr size_t kParagraphs = 2000;
constexpr size_t kLongText = 10000;
constexpr size_t kCode = 64;
constexpr size_t kPath = 4096;

constexpr std::array kBounds = {
    // The company, relations and contact persons.
    KeyBound{"name", {"naam", kName}},
    KeyBound{"trade_name", {"handelsnaam", kName}},
    KeyBound{"legal_form", {"rechtsvorm", kCode}},
    KeyBound{"address", {"adres", 1000}},
    KeyBound{"country", {"land", 100}},
    KeyBound{"kvk_number", {"KvK-nummer", kCode}},
    KeyBound{"vat_number", {"btw-nummer", kCode}},
    KeyBound{"business_vat_number", {"btw-nummer van de relatie", kCode}},
    KeyBound{"business_country", {"land van de relatie", 100}},
    KeyBound{"iban", {"IBAN", kCode}},
    KeyBound{"bic", {"BIC", 32}},
    KeyBound{"email", {"e-mailadres", 320}},
    KeyBound{"phone", {"telefoonnummer", kCode}},
    KeyBound{"website", {"website", 2048}},
    KeyBound{"first_name", {"voornaam", kName}},
    KeyBound{"middle_name", {"tussenvoegsel", kName}},
    KeyBound{"last_name", {"achternaam", kName}},
    // A contact's full name as a document prints it: its three names, the
    // blanks between them and a pair of direction marks around each.
    KeyBound{"contact_name", {"naam van de contactpersoon", 3 * kName + 2 + 3 * 2}},
    KeyBound{"role", {"functie", kName}},
    KeyBound{"gender", {"aanhef", 32}},
    // The format settings and the invoices' appearance.
    KeyBound{"date_format", {"datumnotatie", 32}},
    KeyBound{"currency", {"valuta", 16}},
    KeyBound{"currency_symbol", {"valutasymbool", 8}},
    KeyBound{"decimal_separator", {"decimaalteken", 4}},
    KeyBound{"thousands_separator", {"scheidingsteken voor duizendtallen", 4}},
    KeyBound{"primary_color", {"hoofdkleur", 32}},
    KeyBound{"secondary_color", {"tweede kleur", 32}},
    KeyBound{"accent_color", {"accentkleur", 32}},
    KeyBound{"invoice_template", {"factuursjabloon", kCode}},
    KeyBound{"invoice_font", {"lettertype", kName}},
    KeyBound{"logo_alignment", {"uitlijning van het logo", 32}},
    KeyBound{"logo_path", {"logo", kPath}},
    // Documents, their lines and expenses.
    KeyBound{"description", {"omschrijving", kParagraphs}},
    KeyBound{"notes", {"notities", kLongText}},
    KeyBound{"subject", {"onderwerp", kLine}},
    KeyBound{"intro_text", {"inleiding", kLongText}},
    KeyBound{"introText", {"inleiding", kLongText}},
    KeyBound{"outro_text", {"afsluiting", kLongText}},
    KeyBound{"outroText", {"afsluiting", kLongText}},
    KeyBound{"category", {"categorie", kName}},
    KeyBound{"payment_method", {"betaalwijze", 32}},
    KeyBound{"status", {"status", 32}},
    KeyBound{"newStatus", {"status", 32}},
    KeyBound{"receipt_path", {"bon", kPath}},
    KeyBound{"receipt_name", {"naam van de bon", kLine}},
    KeyBound{"invoice_number", {"factuurnummer", kCode}},
    KeyBound{"credit_note_number", {"creditnotanummer", kCode}},
    KeyBound{"offerte_number", {"offertenummer", kCode}},
    KeyBound{"search", {"zoekterm", kLine}},
    // Folders and files the user chooses.
    // A data folder's own bound is the onboarding commands' (a few hundred
    // bytes, what SQLite takes), said with what to do.
    KeyBound{"data_path", {"map", kLongText}},
    KeyBound{"dataPath", {"map", kLongText}},
    KeyBound{"path", {"bestand", kPath}},
    KeyBound{"sourcePath", {"bestand", kPath}},
    KeyBound{"relativePath", {"bestand", kPath}},
};

// Dates, moments and identifiers are read further by the commands; this
// only keeps them from being megabytes.
constexpr TextBound kDefault{"", kLongText};

}  // namespace

TextBound text_bound(std::string_view key) {
  for (const KeyBound& b : kBounds) {
    if (b.key == key) return b.bound;
  }
  return kDefault;
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::optional<std::string> text_too_long(std::string_view key, std::string_view text) {
  const TextBound b = text_bound(key);
  // Fewer bytes than the bound's characters: within it, without counting.
  if (text.size() <= b.max_chars) return std::nullopt;
  const size_t chars = char_count(text);
  if (chars <= b.max_chars) return std::nullopt;
  const std::string label = b.label.empty() ? std::string(key) : std::string(b.label);
  return "Het veld '" + label + "' is te lang: " + std::to_string(chars) + " tekens, ten hoogste " +
         std::to_string(b.max_chars) + ".";
}

}  // namespace brevaan::records
