// The mail hand-off: recipients, the mailto: address, file names, the
// private folder and its sweep, and both commands through the command table
// with the scripted shell's opener and the real typesetter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/commands_support.h"
#include "commands/invoices.h"
#include "commands/mail_handoff.h"
#include "main/setup.h"
#include "shell/headless/scripted.h"
#include "support/tools.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;

// Every character outside the plain ones becomes one underscore, counted per character and not per
// byte: the two-byte é gives one, and € with an emoji, seven bytes together, gives two. Dots are
// replaced as well, so "../x" turns into "___x" and a document number cannot name a path outside
// the folder.
TEST(MailHandOff, FileNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"INV-2026-0001", "INV-2026-0001"},
      {"2026/01 a", "2026_01_a"},
      {"F\xc3\xa9-1", "F_-1"},             // é: one character, one '_'
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "__"},  // € and an emoji
      {"../x", "___x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mail::sanitize_pdf_file_name(in), out) << in;
}

// Here the encoding goes byte by byte, unlike the file names: é becomes %C3%A9. Characters that
// would end or split the subject (& ? = # %) are escaped, and a line break becomes %0A.
TEST(MailHandOff, EncodingOfTheMailAddress) {
  EXPECT_EQ(mail::encode_mailto_subject("Factuur INV-2026-0001"), "Factuur%20INV-2026-0001");
  EXPECT_EQ(mail::encode_mailto_subject("a&b?c=d#e%f\ng"), "a%26b%3Fc%3Dd%23e%25f%0Ag");
  EXPECT_EQ(mail::encode_mailto_subject("|<>^\"\\`{}[]"), "%7C%3C%3E%5E%22%5C%60%7B%7D%5B%5D");
  EXPECT_EQ(mail::encode_mailto_subject("@-._~!$'()*+,;:/"), "@-._~!$'()*+,;:/");
  EXPECT_EQ(mail::encode_mailto_subject("\xc3\xa9"), "%C3%A9");
  // Without recipients the address part stays empty and the subject still follows, so the mail
  // program can open with a blank recipient.
  EXPECT_EQ(mail::mailto_address("Factuur 1", {}), "mailto:?subject=Factuur%201");
  EXPECT_EQ(mail::mailto_address("Factuur 1", {"a@x.nl", "B@x.nl"}), "mailto:a@x.nl,B@x.nl?subject=Factuur%201");
}

TEST(MailHandOff, Recipients) {
  Business relation;
  relation.email = "klant@x.nl ";
  Company company;
  company.email = "klant@x.nl";
  auto person = [](std::string id, OptText email, bool receives) {
    BusinessContact c;
    c.id = std::move(id);
    c.email = std::move(email);
    c.receives_invoices = receives;
    return c;
  };
  std::vector<BusinessContact> contacts = {
      person("p1", "boekhouding@x.nl", true), person("p2", "jan@x.nl", false), person("p3", "   ", true),
      person("p4", "Boekhouding@x.nl", true), person("p5", std::nullopt, true)};
  EXPECT_EQ(mail::collect_mail_recipients(relation, company, contacts, std::nullopt),
            (std::vector<std::string>{"klant@x.nl", "boekhouding@x.nl", "Boekhouding@x.nl"}));
  // The contact named by the document is added even though p2 does not receive invoices, and takes
  // its own place in the contact list, between p1 and p4, not the front or the end.
  EXPECT_EQ(mail::collect_mail_recipients(relation, company, contacts, std::string("p2")),
            (std::vector<std::string>{"klant@x.nl", "boekhouding@x.nl", "jan@x.nl", "Boekhouding@x.nl"}));
  EXPECT_TRUE(mail::collect_mail_recipients(Business{}, Company{}, {}, std::nullopt).empty());
}

// Gives each test one relation with two contacts, a sent invoice and its credit note, and points
// TMPDIR at a directory under the test's own root.
class MailTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    const char* tmp = std::getenv("TMPDIR");
    // Copied into a string before setenv, because the pointer from getenv need not survive a
    // change of the environment.
    saved_tmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    fs::create_directories(root() / "tmp");
    setenv("TMPDIR", (root() / "tmp").c_str(), 1);
    // The two contacts differ on purpose: p1 is the invoice's own contact but does not receive
    // invoices, p2 receives them but is not named on the invoice. The credit note names no
    // contact, so p1 is a recipient of the invoice only.
    exec(R"(
      UPDATE companies SET email = 'ik@eigen.nl';
      INSERT INTO businesses (id, company_id, name, email)
        VALUES ('b1', '00000000-0000-0000-0000-000000000001', 'Klant BV', 'klant@x.nl');
      INSERT INTO business_contacts (id, business_id, first_name, last_name, email, is_primary, receives_invoices)
        VALUES ('p1', 'b1', 'Els', 'Jansen', 'els@x.nl', 1, 0),
               ('p2', 'b1', 'Piet', 'Bakker', 'piet@x.nl', 0, 1);
      INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date, status,
                            subtotal, vat_total, total)
        VALUES ('i1', '00000000-0000-0000-0000-000000000001', 'b1', 'p1', 'INV-2026-0007', '2026-03-15',
                '2026-03-29', 'sent', 10000, 2100, 12100);
      INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total)
        VALUES ('l1', 'i1', 'Advieswerk', 1, 10000, 21, 10000);
      INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number,
                                credit_note_date, status, subtotal, vat_total, total)
        VALUES ('cn1', '00000000-0000-0000-0000-000000000001', 'b1', 'i1', 'CN-2026-0001', '2026-04-01', 'sent',
                -10000, -2100, -12100);
      INSERT INTO credit_note_lines (id, credit_note_id, description, quantity, unit_price, vat_rate, total)
        VALUES ('cl1', 'cn1', 'Advieswerk', -1, 10000, 21, -10000);
    )");
  }
  // The environment belongs to the whole process, so a TMPDIR left behind would send later tests
  // to this test's directory.
  void TearDown() override {
    if (saved_tmp_) setenv("TMPDIR", saved_tmp_->c_str(), 1);
    else unsetenv("TMPDIR");
    CommandsDbTest::TearDown();
  }

  // One call through the program's table on a scripted shell whose posted
  // work (the opener calls) runs while the answer is awaited.
  CallAnswer run(shell::ScriptedBackend& backend, const std::string& command, const std::string& args_json) {
    shell::App app(backend, 2);
    // The deleter does nothing because the fixture owns the state; the app only borrows it and is
    // gone when this call returns.
    app.states().manage(std::shared_ptr<DatabaseState>(&state(), [](DatabaseState*) {}));
    return send_call(app, dispatch_command, command, args_json, [&backend] { backend.run_posted(); },
                     std::chrono::seconds(30));
  }

  // Empty means TMPDIR was not set at all, which TearDown restores with unsetenv instead of
  // setting an empty value.
  std::optional<std::string> saved_tmp_;
};

TEST_F(MailTest, AnInvoiceOpensTheMailProgramThenItsPdf) {
  shell::ScriptedBackend backend;
  CallAnswer a = run(backend, "open_invoice_in_mail", R"({"invoiceId": "i1"})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, "null");
  auto calls = backend.service_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].function, "open_url");
  // Relation, company, then p1 as the invoice's contact and p2 as a receiver of invoices.
  EXPECT_EQ(calls[0].args.find("url")->as_string(),
            "mailto:klant@x.nl,ik@eigen.nl,els@x.nl,piet@x.nl?subject=Factuur%20INV-2026-0007");
  EXPECT_EQ(calls[1].function, "open_path");
  fs::path pdf = calls[1].args.find("path")->as_string();
  EXPECT_EQ(pdf, mail::mail_temp_folder_path() / "INV-2026-0007.pdf");
  EXPECT_TRUE(fs::is_regular_file(pdf));
  struct stat st{};
  ASSERT_EQ(::stat(pdf.parent_path().c_str(), &st), 0);
  // The mask drops the file type bits from st_mode; what remains must be exactly the owner's
  // rights, with nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A failing opener ends the hand-off at that step, and its reason follows the command's own
// message. Each scenario has its own backend, so the call counts start at zero.
TEST_F(MailTest, ACreditNoteAndTheFailures) {
  shell::ScriptedBackend backend;
  CallAnswer a = run(backend, "open_credit_note_in_mail", R"({"creditNoteId": "cn1"})");
  ASSERT_TRUE(a.ok) << a.json;
  ASSERT_EQ(backend.service_calls().size(), 2u);
  EXPECT_EQ(backend.service_calls()[0].args.find("url")->as_string(),
            "mailto:klant@x.nl,ik@eigen.nl,piet@x.nl?subject=Creditnota%20CN-2026-0001");

  shell::ScriptedBackend no_mail;
  no_mail.fail_opener("open_url", "no handler");
  a = run(no_mail, "open_invoice_in_mail", R"({"invoiceId": "i1"})");
  EXPECT_EQ(a.json, "\"E-mailprogramma openen is mislukt: no handler\"");
  EXPECT_EQ(no_mail.service_calls().size(), 1u);  // the PDF is not opened

  shell::ScriptedBackend no_viewer;
  no_viewer.fail_opener("open_path", "no viewer");
  a = run(no_viewer, "open_invoice_in_mail", R"({"invoiceId": "i1"})");
  EXPECT_EQ(a.json, "\"PDF openen is mislukt: no viewer\"");

  shell::ScriptedBackend none;
  a = run(none, "open_invoice_in_mail", R"({"invoiceId": "nope"})");
  EXPECT_EQ(a.json, "\"Factuur niet gevonden.\"");
  // An unknown invoice is refused before either opener is called.
  EXPECT_TRUE(none.service_calls().empty());
}

// A sent invoice goes to the mail with the parties it printed when it was
// sent, addressed to where its relation can be reached today.
TEST_F(MailTest, ASentInvoiceIsMailedAsItWasSentToTodaysAddresses) {
  // Set back to draft first so that the invoice is sent through update_invoice_status; the row
  // from SetUp was inserted as sent and never went through that step.
  exec("UPDATE invoices SET status = 'draft' WHERE id = 'i1'");
  ASSERT_TRUE(update_invoice_status(conn(), "i1", "sent").ok());
  // Mails i1 on a fresh shell, returns the text of its PDF and hands the address back through the
  // argument. It uses ADD_FAILURE with a return because a fatal ASSERT cannot be used in a lambda
  // that returns a value.
  auto mailed_text = [&](std::string& mailto) {
    shell::ScriptedBackend backend;
    CallAnswer a = run(backend, "open_invoice_in_mail", R"({"invoiceId": "i1"})");
    EXPECT_TRUE(a.ok) << a.json;
    if (backend.service_calls().size() != 2u) {
      ADD_FAILURE() << "no mail";
      return std::string();
    }
    mailto = backend.service_calls()[0].args.find("url")->as_string();
    fs::path pdf = backend.service_calls()[1].args.find("path")->as_string();
    return run_tool("pdftotext -layout '" + pdf.string() + "' -");
  };
  std::string mailto;
  const std::string before = mailed_text(mailto);
  EXPECT_NE(before.find("Klant BV"), std::string::npos) << before;
  EXPECT_NE(before.find("Els Jansen"), std::string::npos) << before;

  exec("UPDATE businesses SET name = 'Andere Naam BV', email = 'nieuw@x.nl' WHERE id = 'b1';"
       "UPDATE business_contacts SET first_name = 'Elsa', last_name = 'Smit' WHERE id = 'p1';"
       "UPDATE companies SET name = 'Hernoemd', email = 'ik@nieuw.nl'");
  // This call also refills mailto, so the check of the new addresses has to come after it.
  EXPECT_EQ(mailed_text(mailto), before);
  EXPECT_EQ(mailto, "mailto:nieuw@x.nl,ik@nieuw.nl,els@x.nl,piet@x.nl?subject=Factuur%20INV-2026-0007");
}

// A number leaves the program with a hand-off that was made: the PDF
// written and the mail program started (its subject names the number),
// whatever the PDF viewer did after it. A hand-off that failed before leaves
// the number as it was: free again once its draft is gone.
TEST_F(MailTest, OnlyAHandOffThatWasMadeReleasesItsNumber) {
  struct Case {
    const char* name;
    const char* failing_opener;  // nullptr: none fails
    bool released;
  } cases[] = {
      {"made", nullptr, true},
      {"the PDF viewer failed after the mail program started", "open_path", true},
      {"the mail program did not start", "open_url", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts without recorded numbers, so what is found afterwards comes from this
    // hand-off alone.
    exec("DELETE FROM released_numbers; DELETE FROM pending_releases");
    exec("INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
         "subtotal, vat_total, total) VALUES ('i2', '00000000-0000-0000-0000-000000000001', 'b1', "
         "'INV-2026-0008', '2026-03-16', '2026-03-30', 'draft', 0, 0, 0)");
    shell::ScriptedBackend backend;
    if (c.failing_opener) backend.fail_opener(c.failing_opener, "kapot");
    CallAnswer a = run(backend, "open_invoice_in_mail", R"({"invoiceId": "i2"})");
    EXPECT_EQ(a.ok, c.failing_opener == nullptr) << a.json;
    EXPECT_EQ(rows("SELECT kind, number FROM released_numbers"),
              c.released ? std::vector<std::string>{"invoice|INV-2026-0008"} : std::vector<std::string>{});
    // Nothing may stay pending after a hand-off, whether it succeeded or failed.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pending_releases"), "0");
    // With the draft gone, only a record of the release can still keep 0008 from being given out
    // again.
    ASSERT_TRUE(delete_invoice(conn(), "i2").ok());
    // Numbers 0001 to 0006 are free; 0007 is taken by the sent invoice.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6) "
         "INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, "
         "subtotal, vat_total, total) SELECT 'f' || i, '00000000-0000-0000-0000-000000000001', 'b1', "
         "printf('INV-2026-%04d', i), '2026-03-16', '2026-03-30', 'draft', 0, 0, 0 FROM n");
    // With f1 to f6 on 0001 to 0006 and i1 on 0007, the lowest number without an invoice is 0008.
    // It is given out when it was not released; otherwise it is passed over and 0009 follows.
    EXPECT_EQ(next_invoice_number(conn(), "2026"), c.released ? "INV-2026-0009" : "INV-2026-0008");
    // Removes the fillers so that the next round can insert the same ids and numbers.
    exec("DELETE FROM invoices WHERE id LIKE 'f%'");
  }

  // A PDF that could not be written (the mail folder is a link) releases nothing.
  fs::remove_all(mail::mail_temp_folder_path());
  fs::create_directories(root() / "elsewhere");
  fs::create_directory_symlink(root() / "elsewhere", mail::mail_temp_folder_path());
  shell::ScriptedBackend blocked;
  EXPECT_FALSE(run(blocked, "open_credit_note_in_mail", R"({"creditNoteId": "cn1"})").ok);
  // Both counts are strings and are joined, not added, so "00" means that each table is empty. The
  // last round of the loop released nothing, so no row is left over from it.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM released_numbers") + scalar("SELECT COUNT(*) FROM pending_releases"), "00");
  fs::remove(mail::mail_temp_folder_path());

  // The credit note's number is recorded as well.
  shell::ScriptedBackend credit;
  ASSERT_TRUE(run(credit, "open_credit_note_in_mail", R"({"creditNoteId": "cn1"})").ok);
  EXPECT_EQ(rows("SELECT kind, number FROM released_numbers ORDER BY kind"),
            (std::vector<std::string>{"credit_note|CN-2026-0001"}));
}

TEST_F(MailTest, AFolderOfAnotherOwnerOrALinkIsNeverUsed) {
  fs::path folder = mail::mail_temp_folder_path();
  fs::create_directories(root() / "elsewhere");
  fs::create_directory_symlink(root() / "elsewhere", folder);
  auto r = mail::mail_temp_folder();
  ASSERT_FALSE(r);
  // Only the start of the message is compared; the reason after the colon is left open.
  EXPECT_EQ(r.error().rfind("Kon tijdelijke map niet aanmaken: ", 0), 0u) << r.error();
  // Removes the link itself, not the directory it points to, which frees the path for the next
  // case.
  fs::remove(folder);
  // Giving a directory to another user takes root's rights, so this case runs only as root.
  if (::getuid() == 0) {
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
    EXPECT_FALSE(mail::mail_temp_folder());
    fs::remove(folder);
  }
  // The user's own folder with rights that are too wide is accepted, but narrowed from 0777 to
  // 0700.
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all);
  ASSERT_TRUE(mail::mail_temp_folder());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(MailTest, TheSweepRemovesOnlyItsOwnFilesOlderThanADay) {
  auto folder = mail::mail_temp_folder();
  ASSERT_TRUE(folder) << folder.error();
  const auto now = std::chrono::system_clock::now();
  // File times are set in whole seconds here, so the sweep below gets the same truncated moment.
  // With the fraction kept, a file of exactly 86400 seconds would already count as older than a
  // day.
  const time_t now_s = std::chrono::system_clock::to_time_t(now);
  auto make = [&](const std::string& name, time_t age) {
    fs::path p = *folder / name;
    // The temporary stream is closed at the end of this statement, before utime; a write that came
    // later would reset the file's time.
    std::ofstream(p) << "x";
    struct utimbuf t{now_s - age, now_s - age};
    utime(p.c_str(), &t);
    return p;
  };
  fs::path old = make("INV-1.pdf", 86401);
  // Exactly one day old is kept, one second more is removed: the limit itself does not count as
  // older.
  fs::path day = make("INV-2.pdf", 86400);
  fs::path future = make("INV-3.pdf", -3600);
  fs::path other = make("notes.txt", 90000);
  fs::create_directory(*folder / "sub.pdf");
  // The link's target is 90000 seconds old, so a sweep that judged the link by its target's age
  // would take it for an old PDF.
  fs::create_symlink(other, *folder / "INV-4.pdf");
  mail::sweep_mail_folder(*folder, std::chrono::system_clock::from_time_t(now_s));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(day));
  EXPECT_TRUE(fs::exists(future));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::is_directory(*folder / "sub.pdf"));
  EXPECT_TRUE(fs::is_symlink(*folder / "INV-4.pdf"));
}

}  // namespace
}  // namespace brevaan::testing
