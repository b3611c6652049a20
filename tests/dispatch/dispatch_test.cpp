// The command channel: name matching, the order in which a handler takes its
// parameters, argument kinds, answers, and the exception boundary.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "records/records.h"
#include "shell/headless/scripted.h"

namespace brevaan::shell {
namespace {

// Managed once in SetUp. The 3 in rows comes back as the second number of [1,3], which shows that
// a body received the managed object.
struct Db {
  int rows = 3;
};
// SetUp leaves this type unmanaged, so a command that asks for it is answered with the state error
// before its body runs.
struct Telemetry {
  std::vector<std::string> events;
};

// json holds serialised text, not a decoded value: a string answer carries its own quotes, and the
// expected texts are written that way.
struct Answer {
  bool ok = false;
  std::string json;
};

// Collects answers from any thread; counts them so a second answer shows.
struct Answers {
  // Guards got. The callback handed out by reply() runs on whichever thread answers and holds a
  // pointer to this object, so the object has to outlive its replies.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Answer> got;

  Reply reply() {
    return Reply([this](bool ok, std::string json) {
      std::lock_guard lock(mu);
      got.push_back({ok, std::move(json)});
      // Notified with the lock still held: a waiter cannot get out of wait_for, and so cannot
      // destroy cv, until this call is done.
      cv.notify_all();
    });
  }
  // Returns a copy taken under the lock. After ten seconds it returns whatever has arrived,
  // perhaps fewer than n, so callers check the size. With n = 0 the condition holds at once and
  // the call is a plain snapshot.
  std::vector<Answer> wait_for(size_t n) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= n; });
    return got;
  }
};

// Builds a call as the channel would deliver it. Empty args_json skips parsing and leaves args at
// its default, which the bytes test needs. Text that does not parse records a failure, yet the
// call is still built.
Call make_call(std::string command, std::string args_json, Reply reply) {
  Call c;
  c.command = std::move(command);
  if (!args_json.empty()) {
    auto v = json::parse(args_json);
    EXPECT_TRUE(v.ok()) << args_json;
    if (v) c.args = std::move(v).value();
  }
  c.reply = std::move(reply);
  return c;
}

// Gives a test its own app, table and counter, with commands whose bodies echo what they received.
// A wrong parameter or conversion therefore shows in the answer, and a body run too often or too
// early shows in the counter.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.states().manage(std::make_shared<Db>());
    // The name given to state() is no payload key. It labels the parameter in the error for an
    // unmanaged state, as the telemetry_set_opt_out case shows.
    table.sync("get_invoices", params(state<Db>("db")), [this](Db& db) {
      ++bodies;
      return std::vector<int32_t>{1, db.rows};
    });
    // A Result body has two ways to answer: a returned Error becomes a failed answer with its text
    // as a JSON string, a value becomes a successful one.
    table.sync("get_invoice_lines", params(state<Db>("db"), arg<std::string>("invoiceId")),
               [this](Db&, std::string id) -> Result<std::string> {
                 // Counted before the id is looked at, so a refusal by the body itself still
                 // counts as 1, while a refusal during argument reading counts as 0.
                 ++bodies;
                 if (id == "missing") return Error{"Factuur niet gevonden."};
                 return "lines of " + id;
               });
    // Two required strings in a fixed order: with a bad invoiceId and no status at all, the answer
    // is about invoiceId.
    table.sync("update_invoice_status",
               params(state<Db>("db"), arg<std::string>("invoiceId"), arg<std::string>("status")),
               [this](Db&, std::string, std::string) {
                 ++bodies;
                 // Unit has no content and is answered as null.
                 return Unit{};
               });
    // An absent key and an explicit null both reach the optional parameters as empty; year has to
    // be present.
    table.sync("get_monthly_revenue",
               params(state<Db>("db"), arg<int32_t>("year"), arg<std::optional<int32_t>>("quarter"),
                      arg<std::optional<int32_t>>("month")),
               [this](Db&, int32_t year, std::optional<int32_t> q, std::optional<int32_t> m) {
                 ++bodies;
                 // JsonText goes into the answer as it stands. With year 2025 and no other key the
                 // answer is the array [2025,null,null], not a quoted string.
                 return JsonText{"[" + std::to_string(year) + "," + (q ? std::to_string(*q) : "null") + "," +
                                 (m ? std::to_string(*m) : "null") + "]"};
               });
    table.sync("telemetry_set_opt_out", params(state<Telemetry>("state"), arg<bool>("optOut")),
               [this](Telemetry&, bool) { ++bodies; });
    // For an optional raw value, null in the payload counts as absent, so the body sees no value
    // and answers "absent" for both forms.
    table.sync("telemetry_record_feature",
               params(arg<std::string>("name"), arg<std::optional<json::Value>>("meta")),
               [this](std::string name, std::optional<json::Value> meta) {
                 ++bodies;
                 return json::Value::array({json::Value(name), meta ? *meta : json::Value("absent")});
               });
    // Without the optional, null is a value like another: {"meta":null} runs the body and comes
    // back as null, while {} is refused for the missing key.
    table.sync("telemetry_record_update_check", params(arg<json::Value>("meta")), [this](json::Value meta) {
      ++bodies;
      return meta;
    });
    // Reads a record and writes it back, so the answer shows the field order and that omitted
    // fields are written as null.
    table.sync("create_onboarding_company", params(arg<OnboardingCompany>("company")),
               [this](OnboardingCompany c) {
                 ++bodies;
                 return c;
               });
    // Nests an optional in a Result: an empty optional is a successful null, distinct from an
    // Error.
    table.sync("get_offerte_for_invoice", params(arg<std::string>("invoiceId")),
               [this](std::string id) -> Result<std::optional<OnboardingConfig>> {
                 ++bodies;
                 if (id == "none") return std::optional<OnboardingConfig>();
                 return std::optional<OnboardingConfig>(OnboardingConfig{"/d", true});
               });
    // Leaves by exception although the return type could carry an Error, so the answer has to come
    // from the boundary around the body.
    table.sync("throwing_command", params(state<Db>("db")), [this](Db&) -> Result<Unit> {
      ++bodies;
      throw std::runtime_error("boom");
    });
    // handle_call reaches the table through this lambda. It refers to the fixture's table itself,
    // so a command that a test registers later is found too.
    app.set_dispatcher([this](App& a, Call& c) { return table.dispatch(a, c); });
  }

  // Makes one round trip through the app and blocks until the answer or the time limit. Without an
  // answer it records a failure and returns a default Answer, so the caller's comparisons still
  // have something to read.
  Answer call(const std::string& command, const std::string& args = "{}") {
    Answers answers;
    app.handle_call(make_call(command, args, answers.reply()));
    auto got = answers.wait_for(1);
    EXPECT_EQ(got.size(), 1u) << command;
    return got.empty() ? Answer{} : got[0];
  }

  // Declared before app because members are initialised in declaration order and app is
  // constructed with it.
  ScriptedBackend backend;
  // The 2 is the number of asynchronous workers; CommandsThatWaitHoldNoWorker has to start more
  // waiting commands than that.
  App app{backend, 2};
  CommandTable table;
  // Atomic because a body may run on another thread than the test, as get_invoices does once
  // synchronous commands run apart.
  std::atomic<int> bodies{0};
};

// Builds the expected answer as a finished JSON string, outer quotes included. The reason is
// pasted in unescaped, so one that contains quotes has to bring its backslashes along, as the
// expected text for the string "2025" does.
std::string invalid(const std::string& key, const std::string& cmd, const std::string& reason) {
  return "\"invalid args `" + key + "` for command `" + cmd + "`: " + reason + "\"";
}
std::string unknown(const std::string& key, const std::string& cmd) {
  return invalid(key, cmd, "the command takes no argument of that name");
}
// The command name appears twice, once from the shared frame and once in the reason. For status on
// update_invoice_status the reason reads: command update_invoice_status missing required key
// status.
std::string missing(const std::string& key, const std::string& cmd) {
  return invalid(key, cmd, "command " + cmd + " missing required key " + key);
}

// Runs one table of calls through the whole channel and compares success, exact answer text and
// number of bodies run. The order of checks is visible in it: name, then unknown keys, then
// parameters from left to right.
TEST_F(DispatchTest, CallsAreMatchedExactlyAndReadInDeclarationOrder) {
  struct Case {
    std::string command;
    std::string args;
    bool ok;
    std::string answer;
    int bodies;  // bodies run by the call
  };
  // The whole-number rows separate kind from range. 5.0 is an invalid type even though it has no
  // fraction, 2147483648 is an invalid value because it lies one above the largest 32-bit integer,
  // and -2147483648, the smallest, is accepted.
  const std::vector<Case> cases = {
      {"get_invoices", "{}", true, "[1,3]", 1},
      // A key the command does not take is refused (the first by name), so no
      // value a caller meant is dropped; an array payload holds no keys.
      {"get_invoices", R"({"x":1,"invoiceId":"a"})", false, unknown("invoiceId", "get_invoices"), 0},
      {"update_invoice_status", R"({"status":"paid","invoiceId":"a","paidAt":"2026-01-05"})", false,
       unknown("paidAt", "update_invoice_status"), 0},
      {"get_monthly_revenue", R"({"year":2025,"Month":11})", false, unknown("Month", "get_monthly_revenue"), 0},
      {"get_invoices", "[1,2]", true, "[1,3]", 1},
      // Only the exact name selects the command.
      {"GET_INVOICES", "{}", false, "\"command GET_INVOICES not found\"", 0},
      {"get_invoices ", "{}", false, "\"command get_invoices  not found\"", 0},
      {"get_invoice", "{}", false, "\"command get_invoice not found\"", 0},
      {"get_invoicess", "{}", false, "\"command get_invoicess not found\"", 0},
      {"", "{}", false, "\"command  not found\"", 0},
      {"get_invoices_and_more_and_more_x", "{}", false,
       "\"command get_invoices_and_more_and_more_x not found\"", 0},
      // Arguments: the first failure in parameter order answers; no body runs.
      {"get_invoice_lines", "{}", false, missing("invoiceId", "get_invoice_lines"), 0},
      {"get_invoice_lines", "[\"a\"]", false, missing("invoiceId", "get_invoice_lines"), 0},
      {"get_invoice_lines", R"({"invoiceId":7})", false,
       invalid("invoiceId", "get_invoice_lines", "invalid type: integer `7`, expected a string"), 0},
      {"get_invoice_lines", R"({"invoiceId":null})", false,
       invalid("invoiceId", "get_invoice_lines", "invalid type: null, expected a string"), 0},
      {"update_invoice_status", R"({"invoiceId":5})", false,
       invalid("invoiceId", "update_invoice_status", "invalid type: integer `5`, expected a string"), 0},
      {"update_invoice_status", R"({"invoiceId":"a"})", false, missing("status", "update_invoice_status"), 0},
      {"update_invoice_status", R"({"status":"paid","invoiceId":"a"})", true, "null", 1},
      // Whole numbers: within i32 only, no fractions, no strings of digits.
      {"get_monthly_revenue", R"({"year":2025})", true, "[2025,null,null]", 1},
      {"get_monthly_revenue", R"({"year":2025,"quarter":null,"month":null})", true, "[2025,null,null]", 1},
      {"get_monthly_revenue", R"({"year":-2147483648,"quarter":2,"month":11})", true,
       "[-2147483648,2,11]", 1},
      {"get_monthly_revenue", R"({"year":"2025"})", false,
       invalid("year", "get_monthly_revenue", "invalid type: string \\\"2025\\\", expected i32"), 0},
      {"get_monthly_revenue", R"({"year":5.0})", false,
       invalid("year", "get_monthly_revenue", "invalid type: floating point `5.0`, expected i32"), 0},
      {"get_monthly_revenue", R"({"year":2147483648})", false,
       invalid("year", "get_monthly_revenue", "invalid value: integer `2147483648`, expected i32"), 0},
      {"get_monthly_revenue", R"({"year":2025,"quarter":"1"})", false,
       invalid("quarter", "get_monthly_revenue", "invalid type: string \\\"1\\\", expected i32"), 0},
      // A state that is not managed is reported before a bad argument.
      {"telemetry_set_opt_out", R"({"optOut":"yes"})", false,
       "\"state not managed for field `state` on command `telemetry_set_opt_out`; it must be put under "
       "management before the command can be used\"",
       0},
      // Raw JSON arguments.
      {"telemetry_record_feature", R"({"name":"export"})", true, R"(["export","absent"])", 1},
      {"telemetry_record_feature", R"({"name":"export","meta":null})", true, R"(["export","absent"])", 1},
      {"telemetry_record_feature", R"({"name":"export","meta":{"a":[1]}})", true, R"(["export",{"a":[1]}])", 1},
      {"telemetry_record_update_check", R"({"meta":null})", true, "null", 1},
      {"telemetry_record_update_check", "{}", false, missing("meta", "telemetry_record_update_check"), 0},
      // Records: object and array form, and the reader's own message.
      {"create_onboarding_company", R"({"company":{"name":"Acme","phone":"06"}})", true,
       R"({"name":"Acme","kvk_number":null,"vat_number":null,"iban":null,"address":null,"email":null,"phone":"06"})",
       1},
      {"create_onboarding_company", R"({"company":["Acme",null,null,null,"Straat 1",null,null]})", true,
       R"({"name":"Acme","kvk_number":null,"vat_number":null,"iban":null,"address":"Straat 1","email":null,"phone":null})",
       1},
      {"create_onboarding_company", R"({"company":{"email":"a@b"}})", false,
       invalid("company", "create_onboarding_company", "missing field `name`"), 0},
      {"create_onboarding_company", R"({"company":null})", false,
       invalid("company", "create_onboarding_company", "invalid type: null, expected struct OnboardingCompany"),
       0},
      // Body results and failures.
      {"get_invoice_lines", R"({"invoiceId":"missing"})", false, "\"Factuur niet gevonden.\"", 1},
      {"get_invoice_lines", R"({"invoiceId":"a\"b"})", true, "\"lines of a\\\"b\"", 1},
      {"get_offerte_for_invoice", R"({"invoiceId":"none"})", true, "null", 1},
      {"get_offerte_for_invoice", R"({"invoiceId":"x"})", true, R"({"data_path":"/d","initialized":true})", 1},
  };
  for (const auto& c : cases) {
    // The counter runs on through the table, so a row is judged by the difference around its own
    // call.
    int before = bodies;
    Answer a = call(c.command, c.args);
    // Non-fatal checks, so one wrong row does not hide the rows after it.
    EXPECT_EQ(a.ok, c.ok) << c.command << " " << c.args;
    EXPECT_EQ(a.json, c.answer) << c.command << " " << c.args;
    EXPECT_EQ(bodies - before, c.bodies) << c.command << " " << c.args;
  }
}

// A bytes payload has no keys to look up. A command whose parameters come from managed state alone
// is unaffected; one that reads an argument is refused at its first argument.
TEST_F(DispatchTest, BytesPayloadServesCommandsWithoutArgumentsOnly) {
  auto run = [&](const std::string& command) {
    Answers answers;
    Call c = make_call(command, "", answers.reply());
    c.bytes_payload = true;
    c.bytes = "\x01\x02";
    app.handle_call(std::move(c));
    // at(0) throws when no answer came in time, which fails the test instead of reading an empty
    // vector.
    return answers.wait_for(1).at(0);
  };
  EXPECT_EQ(run("get_invoices").json, "[1,3]");
  Answer a = run("get_invoice_lines");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, invalid("invoiceId", "get_invoice_lines",
                            "command get_invoice_lines expected a value for key invoiceId but the IPC call used a "
                            "bytes payload"));
  // An optional argument refuses bytes too: the call carried no value at all.
  Answer b = run("get_monthly_revenue");
  EXPECT_FALSE(b.ok);
  // year is the first argument in the parameter list, so it is the one named, ahead of quarter and
  // month.
  EXPECT_NE(b.json.find("`year`"), std::string::npos);
}

// For an unknown name dispatch returns false and does not consume the call: command and reply stay
// usable for whoever asked, who can then send the not-found answer.
TEST_F(DispatchTest, DispatcherLeavesAnUnknownCallUntouched) {
  // Declared before the call, so it is destroyed after it: a reply dropped while pending still
  // answers, and that answer lands here.
  Answers answers;
  Call c = make_call("get_invoicez", "{\"a\":1}", answers.reply());
  EXPECT_FALSE(table.dispatch(app, c));
  EXPECT_TRUE(c.reply.pending());
  EXPECT_EQ(c.command, "get_invoicez");
  EXPECT_TRUE(answers.got.empty());
}

// An exception must become an ordinary failed answer plus a log line, and the same app must go on
// serving afterwards.
TEST_F(DispatchTest, ExceptionInBodyIsAnsweredOnceAndLogged) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  auto home = std::filesystem::temp_directory_path() / ("brevaan-dispatch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "data" / "nl.tarvik.brevaan" / "logs");
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  Answer a = call("throwing_command");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"command throwing_command failed: boom\"");
  std::ifstream log(home / "data" / "nl.tarvik.brevaan" / "logs" / "brevaan.log");
  // The file is read once, without a retry, so the log line has to be in it by the time call
  // returns.
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("[ERROR] Command throwing_command failed with an unexpected error: boom\n"), std::string::npos);
  // The channel stays usable.
  EXPECT_EQ(call("get_invoices").json, "[1,3]");
  ::unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(home);
}

// The body is held at a gate that this thread opens, which makes the order certain: dispatch
// returns, another call is served, and after that the export answers.
TEST_F(DispatchTest, AsyncCommandReturnsAtOnceAndAnswersFromItsTask) {
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  // Read and written under gate_mu. The body cannot finish until it is true.
  bool open = false;
  std::thread::id body_thread;
  table.async("export_invoice_pdf", params(app_handle(), state<Db>("db"), arg<std::string>("invoiceId"),
                                           arg<std::string>("path")),
              [&](App&, Db&, std::string id, std::string path) -> Result<std::string> {
                std::unique_lock lock(gate_mu);
                gate_cv.wait(lock, [&] { return open; });
                // Stored before the body returns. The answer then passes through the mutex in
                // Answers, so this thread reads the value after it was written.
                body_thread = std::this_thread::get_id();
                return path;
              });
  Answers answers;
  Call c = make_call("export_invoice_pdf", R"({"invoiceId":"i","path":"/tmp/x.pdf"})", answers.reply());
  // If the body ran on this thread the test would hang here, because the gate is opened further
  // down by this same thread.
  EXPECT_TRUE(table.dispatch(app, c));  // returns while the body waits
  // A synchronous call queued behind it is served first.
  EXPECT_EQ(call("get_invoices").json, "[1,3]");
  EXPECT_TRUE(answers.got.empty());
  {
    // The flag changes under the mutex, so a body that has just found it false cannot miss the
    // notification that follows.
    std::lock_guard lock(gate_mu);
    open = true;
  }
  gate_cv.notify_all();
  auto got = answers.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].json, "\"/tmp/x.pdf\"");
  EXPECT_NE(body_thread, std::this_thread::get_id());

  // A missing argument of an async command is answered from its task too.
  Answers more;
  Call d = make_call("export_invoice_pdf", R"({"invoiceId":"i"})", more.reply());
  // True means that the command was found and taken on, not that it succeeded: the call lacks path
  // and its failure arrives later through the reply.
  EXPECT_TRUE(table.dispatch(app, d));
  auto late = more.wait_for(1);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].json, missing("path", "export_invoice_pdf"));
}

// A command that waits on a file or a process runs on the blocking pool
// from the start: however many of them wait, the workers stay free for the
// other asynchronous commands.
TEST_F(DispatchTest, CommandsThatWaitHoldNoWorker) {
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool open = false;
  int waiting = 0;
  // Registered as blocking, and therefore expected to start even while as many bodies as there are
  // workers are already waiting.
  table.async_blocking("export_credit_note_pdf", params(arg<std::string>("path")), [&](std::string path) {
    std::unique_lock lock(gate_mu);
    ++waiting;
    // One condition variable serves both directions: bodies report their arrival and also wait for
    // the gate. notify_all is needed, since notify_one could wake another waiting body and leave
    // the test asleep.
    gate_cv.notify_all();
    gate_cv.wait(lock, [&] { return open; });
    return path;
  });
  table.async("get_vat_documents", params(), [] { return Unit{}; });
  Answers exports;
  // On two workers a third waiting body would not start, waiting would stop at 2, and the wait
  // below would run out after ten seconds.
  constexpr int kMoreThanTheWorkers = 3;  // the app has two
  for (int i = 0; i < kMoreThanTheWorkers; ++i) {
    Call c = make_call("export_credit_note_pdf", R"({"path":"/tmp/c.pdf"})", exports.reply());
    EXPECT_TRUE(table.dispatch(app, c));
  }
  {
    std::unique_lock lock(gate_mu);
    EXPECT_TRUE(gate_cv.wait_for(lock, std::chrono::seconds(10), [&] { return waiting == kMoreThanTheWorkers; }));
  }
  // Served while three bodies still hold the gate, so a worker must be free for it.
  EXPECT_EQ(call("get_vat_documents").json, "null");
  // Snapshot under the lock: with the gate closed, none of the exports may have answered.
  EXPECT_TRUE(exports.wait_for(0).empty());
  {
    // The bodies refer to locals of this test, so they have to be released and awaited before it
    // ends.
    std::lock_guard lock(gate_mu);
    open = true;
  }
  gate_cv.notify_all();
  auto got = exports.wait_for(kMoreThanTheWorkers);
  ASSERT_EQ(got.size(), static_cast<size_t>(kMoreThanTheWorkers));
  for (const Answer& a : got) EXPECT_EQ(a.json, "\"/tmp/c.pdf\"");
  // The list of commands calls it asynchronous as any other.
  EXPECT_NE(table.list_json().find(R"({"name":"export_credit_note_pdf","mode":"async","keys":["path"]})"),
            std::string::npos);
}

// With synchronous commands moved off the calling thread, two guarantees remain to be shown:
// handing in a call does not block, and calls are still served in the order they were handed in.
TEST_F(DispatchTest, SyncCommandsRunApartNeverHoldTheCallingThreadAndKeepTheirOrder) {
  // Switched on before the first call is handed in; without it the first handle_call would wait at
  // the gate on this thread.
  app.run_sync_commands_apart();
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool open = false;
  std::thread::id body_thread;
  table.sync("create_invoice_with_lines", params(state<Db>("db"), arg<std::string>("request")),
             [&](Db&, std::string request) {
               std::unique_lock lock(gate_mu);
               gate_cv.wait(lock, [&] { return open; });
               body_thread = std::this_thread::get_id();
               return request;
             });
  Answers answers;
  // Both calls are handed in and the thread that hands them is free again
  // while the first body still waits (as a write waits for another
  // process's lock); the second is not served before the first.
  app.handle_call(make_call("create_invoice_with_lines", R"({"request":"eerste"})", answers.reply()));
  app.handle_call(make_call("get_invoices", "{}", answers.reply()));
  // Gives the second call time to overtake if it could. The check after it fails if an answer
  // arrives while the first body is still waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(answers.wait_for(0).empty());
  {
    std::lock_guard lock(gate_mu);
    open = true;
  }
  gate_cv.notify_all();
  auto got = answers.wait_for(2);
  ASSERT_EQ(got.size(), 2u);
  // Both calls answer into the same list, so the positions are the order of service.
  EXPECT_EQ(got[0].json, "\"eerste\"");
  EXPECT_EQ(got[1].json, "[1,3]");
  EXPECT_NE(body_thread, std::this_thread::get_id());
}
// A name is refused for its length, for a capital letter or for being registered already, with
// logic_error at registration. 29 bytes is still accepted, as telemetry_record_update_check in the
// fixture shows; 30 is not.
TEST(CommandTableTest, RefusesNamesOutsideTheCommandAlphabetAndLengths) {
  CommandTable t;
  auto body = [] { return Unit{}; };
  EXPECT_THROW(t.sync("get_invoic", params(), body), std::logic_error);          // 10 bytes
  EXPECT_THROW(t.sync("Get_invoices", params(), body), std::logic_error);
  EXPECT_THROW(t.sync("get_invoices_and_more_and_more", params(), body), std::logic_error);  // 30
  t.sync("get_invoices", params(), body);
  // The line before accepted the same name and body, so the duplicate is the sole reason left for
  // this throw.
  EXPECT_THROW(t.sync("get_invoices", params(), body), std::logic_error);
  // Refused registrations leave no entry behind: five attempts, one command.
  EXPECT_EQ(t.size(), 1u);
}

// A reply answers exactly once: a second answer is dropped silently, and a reply destroyed without
// an answer sends a failure, so the caller is not left waiting.
TEST(ReplyTest, AnswersOnceAndAnswersWhenDroppedUnanswered) {
  std::vector<Answer> got;
  {
    Reply r([&](bool ok, std::string j) { got.push_back({ok, j}); });
    r.ok("1");
    r.err("second");
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].json, "1");
  {
    Reply r([&](bool ok, std::string j) { got.push_back({ok, j}); });
    // Moving hands over the duty to answer. Both objects are destroyed at the brace, yet one
    // answer is added, so the moved-from reply stays silent.
    Reply moved = std::move(r);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[1].ok);
  EXPECT_EQ(got[1].json, "\"the call ended without an answer\"");
}

// Keys are the names a payload may carry: state and app_handle parameters add none, optional
// arguments do, and the parameter order is kept.
TEST(CommandTableKeys, EntriesKeepTheirArgumentKeysInParameterOrderAndListSorted) {
  CommandTable table;
  table.sync("zz_last_command", params(state<Db>("db"), arg<std::string>("invoiceId"),
                                       arg<std::optional<int32_t>>("quarter"), app_handle(), arg<bool>("b")),
             [](Db&, const std::string&, std::optional<int32_t>, App&, bool) { return Unit{}; });
  table.async("aa_first_command", params(), [] { return Unit{}; });
  // Fatal on failure, because the next line dereferences the pointer.
  ASSERT_NE(table.find("zz_last_command"), nullptr);
  EXPECT_EQ(table.find("zz_last_command")->keys, (std::vector<std::string>{"invoiceId", "quarter", "b"}));
  EXPECT_TRUE(table.find("aa_first_command")->keys.empty());
  // aa_first_command was registered second but is listed first: the list is sorted by name, not by
  // registration.
  EXPECT_EQ(table.list_json(),
            R"([{"name":"aa_first_command","mode":"async","keys":[]},)"
            R"({"name":"zz_last_command","mode":"sync","keys":["invoiceId","quarter","b"]}])");
}

}  // namespace
}  // namespace brevaan::shell
