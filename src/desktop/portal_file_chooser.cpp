/*
 * Turns a request for a file, a folder or a save name into an exchange with the desktop portal,
 * and the portal's answer into paths. The public methods fill a PortalAsk and hand it to
 * ask_portal, which learns the portal's version and owner, subscribes, sends the call and then
 * turns its own main context until something ends the wait. The callbacks only record what they
 * hear in one PortalWait on ask_portal's stack, and the loop there reads it after each turn. So
 * the order of the locals in ask_portal matters: whatever can call back must be gone or drained
 * before that struct is.
 */
#include "desktop/portal_file_chooser.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/file_uri.h"
#include "util/display_text.h"

namespace quobra {

namespace {

// Serves both as the destination of the calls and as the name whose change of owner is watched.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// Bounds the wait for the reply to Close, so a portal that no longer answers delays the return by
// about two seconds at most.
constexpr int kCloseTimeoutMs = 2000;
// Also limits how late the answer limit is noticed: the loop in ask_portal sleeps until something
// is dispatched, and with a silent portal that is the next tick.
constexpr unsigned kTickMs = 50;

// These deleters each drop one owned reference or block. unique_ptr does not call them for null,
// so the result of a failed GLib call can be wrapped before it is checked.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GlibFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using CancellablePtr = std::unique_ptr<GCancellable, GObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The GError's text without the D-Bus error name GDBus puts in front.
std::string message_of(GError* error) {
  if (error == nullptr) return "unknown error";
  // Stripping edits the GError in place, so it has to come before the message is read.
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return terminal_safe_text(error->message);
}

// D-Bus strings must be valid UTF-8 without NUL: the shown form of a text.
std::string text_for_bus(std::string_view text) {
  // find gives npos when there is no NUL, and substr then keeps the whole text; otherwise the text
  // ends before the first NUL.
  std::string shown = display_text(text.substr(0, text.find('\0')));
  // A text that is still not valid UTF-8 is sent as an empty string, because GVariant refuses to
  // build a string from it.
  if (!g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) return {};
  return shown;
}

// A main context of the calling thread's own, made its thread default while
// the chooser waits, so the connection's replies and signals are dispatched
// here and nowhere else.
class OwnMainContext {
 public:
  // GDBus delivers a reply or signal on the context that was the thread's default when the call or
  // subscription was made, so this object must exist before either.
  OwnMainContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~OwnMainContext() {
    // Popped before the reference is dropped; GLib expects the context on top of the thread's
    // stack to be the one popped.
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  OwnMainContext(const OwnMainContext&) = delete;
  OwnMainContext& operator=(const OwnMainContext&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

// A private connection to the session bus, closed when dropped.
class SessionConnection {
 public:
  static std::expected<SessionConnection, std::string> open() {
    GError* raw = nullptr;
    std::unique_ptr<gchar, GlibFree> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (!address) return std::unexpected(fmt::format("there is no session bus: {}", message_of(error.get())));
    raw = nullptr;
    // A connection made for an address is not the shared one that g_bus_get hands out, so closing
    // it disturbs nobody else in the process. The message bus flag makes GDBus say Hello, which is
    // what gives the connection its unique name.
    GDBusConnection* made = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    error.reset(raw);
    if (made == nullptr)
      return std::unexpected(fmt::format("the session bus cannot be reached: {}", message_of(error.get())));
    return SessionConnection(ConnectionPtr(made));
  }
  SessionConnection(SessionConnection&&) = default;
  SessionConnection& operator=(SessionConnection&&) = default;
  ~SessionConnection() {
    // A moved-from object holds null and must not close anything; open() returns through such a
    // move. Closing ends the connection even if GDBus still holds a reference to it.
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
  GDBusConnection* get() const { return connection_.get(); }

 private:
  explicit SessionConnection(ConnectionPtr connection) : connection_(std::move(connection)) {}
  ConnectionPtr connection_;
};

// One call whose reply must have the given type, waited for on the calling
// thread's own context, so the window keeps hearing from while_waiting even
// while the bus starts a portal on demand. The bus's timeout bounds it.
struct PendingCall {
  // Set last by the callback, on success and failure alike; it is what ends the loop in
  // call_and_wait.
  bool finished = false;
  VariantPtr reply;
  std::string error;
};

void on_pending_call_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  GError* raw = nullptr;
  // The finish function returns null when the call failed, and also when the reply does not have
  // the type named in the call, so a reply that is kept can be unpacked without another check.
  pending->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  ErrorPtr error(raw);
  if (!pending->reply) pending->error = message_of(error.get());
  pending->finished = true;
}

std::expected<VariantPtr, std::string> call_and_wait(GMainContext* context, GDBusConnection* connection,
                                                     const char* destination, const char* path,
                                                     const char* interface, const char* method, GVariant* parameters,
                                                     const char* reply_type, int timeout_ms = -1) {
  // Lives on this stack while the callback holds its address, so the function may return only
  // after finished is set. There is no cancellable; the timeout, or GDBus's default for -1, ends a
  // call that gets no reply.
  PendingCall pending;
  g_dbus_connection_call(connection, destination, path, interface, method, parameters, G_VARIANT_TYPE(reply_type),
                         G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, on_pending_call_finished, &pending);
  while (!pending.finished) g_main_context_iteration(context, TRUE);
  if (!pending.reply) return std::unexpected(pending.error);
  return std::move(pending.reply);
}

// The chooser interface's version; asking also starts a portal that the bus
// starts on demand.
std::expected<std::uint32_t, std::string> chooser_version(GMainContext* context, GDBusConnection* connection) {
  // The reply is a variant inside a tuple, hence "(v)": the outer type is checked by the call, the
  // type of the value inside only further down.
  auto reply = call_and_wait(context, connection, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", kChooserInterface, "version"), "(v)");
  if (!reply) return std::unexpected(reply.error());
  GVariant* inner = nullptr;
  g_variant_get(reply->get(), "(v)", &inner);
  // Reading with "v" hands over a new reference to the inner value, which this releases.
  VariantPtr value(inner);
  // A version of an unexpected type counts as 1, below both version limits in the header: folders
  // are then refused and OpenFile is sent without a starting folder.
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return 1u;
  return g_variant_get_uint32(value.get());
}

// The unique name of the connection that owns the portal's name now: the
// only peer whose Response is believed.
std::expected<std::string, std::string> portal_owner(GMainContext* context, GDBusConnection* connection) {
  // The bus itself answers this. GetNameOwner does not start a service, so it fails if nobody owns
  // the name yet; chooser_version has to run first.
  auto reply = call_and_wait(context, connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kPortalName), "(s)");
  if (!reply) return std::unexpected(reply.error());
  const gchar* owner = nullptr;
  g_variant_get(reply->get(), "(&s)", &owner);
  // "&s" only points into the reply, so the name is copied before the reply is freed.
  return std::string(owner);
}

// Makes tokens that differ between calls of one process through the counter, and between processes
// through the process id: the first token of process 4321 is quobra4321_1, the next quobra4321_2.
// The counter is atomic, so choosers on different threads get different tokens as well.
std::string next_handle_token() {
  static std::atomic<unsigned> counter{0};
  return fmt::format("quobra{}_{}", static_cast<long>(::getpid()), counter.fetch_add(1) + 1);
}

// Everything the waiting loop learns; lives on the calling thread's stack
// and is touched only from callbacks dispatched on its own main context.
struct PortalWait {
  // Has to be filled before the subscriptions are made; both signal callbacks compare against it.
  std::string owner;
  bool call_finished = false;
  std::optional<std::string> call_error;
  // The request's object path from the call's reply. It stays empty until the call succeeds, which
  // is how the end of ask_portal knows whether there is a request to close.
  std::string handle;
  bool answered = false;
  // Starts as a value other than 0, so that only a Response that was really read can lead to
  // paths.
  std::uint32_t response = 2;
  bool malformed = false;
  std::vector<std::string> uris;
  bool portal_left = false;
  bool given_up = false;
  // Borrowed from the caller's settings, which outlive the wait. The std::function behind either
  // pointer may be empty, so on_tick tests both the pointer and the function.
  const std::function<void()>* while_waiting = nullptr;
  const std::function<bool()>* give_up = nullptr;
};

void on_response(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto* wait = static_cast<PortalWait*>(data);
  // Only the first Response from the recorded owner counts. The null test must precede the
  // comparison, since a std::string cannot be compared with a null pointer.
  if (wait->answered || sender == nullptr || wait->owner != sender) return;
  wait->answered = true;
  // g_variant_get needs a value that matches its format string, so the type is checked first. A
  // mismatch still counts as answered, which ends the wait with an error instead of letting it run
  // on to the limit.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    wait->malformed = true;
    return;
  }
  GVariant* results_raw = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &wait->response, &results_raw);
  VariantPtr results(results_raw);
  // Null when the key is missing or holds something other than an array of strings. The list then
  // stays empty, and paths_of_answer takes that as a cancel.
  VariantPtr uris(g_variant_lookup_value(results.get(), "uris", G_VARIANT_TYPE_STRING_ARRAY));
  if (!uris) return;
  gsize count = 0;
  // The array is ours to free, but its strings belong to the variant: hence g_free and not
  // g_strfreev, and a copy of each string.
  std::unique_ptr<const gchar*, GlibFree> list(g_variant_get_strv(uris.get(), &count));
  for (gsize i = 0; i < count; ++i) wait->uris.emplace_back(list.get()[i]);
}

void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer data) {
  auto* wait = static_cast<PortalWait*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
  const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
  // Becoming owner of the name does not count, only losing it: with owner ":1.5", a change from
  // ":1.5" to "" or to ":1.9" ends the wait, while one from "" to ":1.5" is ignored.
  if (wait->owner == old_owner && wait->owner != new_owner) wait->portal_left = true;
}

void on_call_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<PortalWait*>(data);
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  ErrorPtr error(raw);
  // Set before the error check, because ask_portal drains the context until this is true and a
  // cancelled call arrives here as an error.
  wait->call_finished = true;
  if (!reply) {
    wait->call_error = message_of(error.get());
    return;
  }
  const gchar* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  wait->handle = handle;
}

gboolean on_tick(gpointer data) {
  auto* wait = static_cast<PortalWait*>(data);
  if (wait->while_waiting && *wait->while_waiting) (*wait->while_waiting)();
  // Only ever sets the flag, so a later false from the caller cannot take a quit back.
  if (wait->give_up && *wait->give_up && (*wait->give_up)()) wait->given_up = true;
  return G_SOURCE_CONTINUE;
}

// A signal subscription, dropped with its scope.
class Subscription {
 public:
  // The callback gets a bare pointer to the PortalWait, which therefore has to outlive the
  // subscription. Copying is ruled out because two objects would unsubscribe the same id.
  Subscription(GDBusConnection* connection, const char* sender, const char* interface, const char* member,
               const char* path, const char* arg0, GDBusSignalCallback callback, PortalWait* wait)
      : connection_(connection),
        id_(g_dbus_connection_signal_subscribe(connection, sender, interface, member, path, arg0,
                                               G_DBUS_SIGNAL_FLAGS_NONE, callback, wait, nullptr)) {}
  ~Subscription() { g_dbus_connection_signal_unsubscribe(connection_, id_); }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  GDBusConnection* connection_;
  guint id_;
};

// A repeating timer on the waiting context, removed with its scope.
class Ticker {
 public:
  Ticker(GMainContext* context, PortalWait* wait) : source_(g_timeout_source_new(kTickMs)) {
    g_source_set_callback(source_, on_tick, wait, nullptr);
    g_source_attach(source_, context);
  }
  ~Ticker() {
    // Destroying detaches the source from the context so that on_tick cannot run again; the unref
    // then drops the reference held since creation.
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  GSource* source_;
};

// Builds one filter as a name with its patterns: "Quobra" with "*.qob" becomes ("Quobra", [(0,
// "*.qob")]). The temporary strings live until the end of each call, by which time GVariant has
// copied them. The result is a floating reference that the builder it is added to takes over.
GVariant* filter_value(const ChooserFilter& filter) {
  GVariantBuilder patterns;
  g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
  for (const std::string& pattern : filter.patterns)
    g_variant_builder_add(&patterns, "(us)", 0u, text_for_bus(pattern).c_str());
  return g_variant_new("(s@a(us))", text_for_bus(filter.name).c_str(), g_variant_builder_end(&patterns));
}

// The options of one request, apart from the handle token added on sending.
struct PortalAsk {
  // Folders are chosen with OpenFile as well, by the directory option; save_file is the one that
  // changes this.
  const char* method = "OpenFile";
  std::string title;
  ChooserParent parent;
  std::optional<ChooserFilter> filter;
  bool multiple = false;
  bool directory = false;
  std::filesystem::path folder;  // sent only when not empty
  std::optional<std::string> proposed_name;
};

// Builds the options dictionary. A switch that is off is left out instead of being sent as false,
// so the portal's own default holds. The returned value is floating and is taken over by the
// call's parameters.
GVariant* options_value(const PortalAsk& ask, const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (ask.multiple) g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(TRUE));
  if (ask.directory) g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
  if (ask.filter) {
    GVariantBuilder filters;
    g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
    g_variant_builder_add_value(&filters, filter_value(*ask.filter));
    g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
  }
  if (ask.proposed_name)
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(text_for_bus(*ask.proposed_name).c_str()));
  // The portal takes the folder as the path's bytes with a closing NUL.
  if (!ask.folder.empty())
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(ask.folder.c_str()));
  return g_variant_builder_end(&options);
}

std::string unavailable(std::string_view why) { return fmt::format("the desktop portal is not available: {}", why); }

// Turns a finished answer into paths, an empty result for a cancel, or an error. Malformed is
// tested first because such an answer leaves response at 2 and would otherwise pass for a cancel.
ChooserResult paths_of_answer(const PortalWait& wait) {
  if (wait.malformed) return std::unexpected(std::string("the desktop portal gave an answer that cannot be read"));
  // 1 is Cancel; the GTK chooser answers 2 when it is closed with Escape or
  // its window's close button, which is a cancel to the person too.
  if (wait.response != 0 || wait.uris.empty()) return ChosenPaths{};
  std::vector<std::filesystem::path> paths;
  for (const std::string& uri : wait.uris) {
    auto path = path_from_file_uri(uri);
    // One address that is not a usable local path rejects the whole answer, so the caller never
    // works on part of a selection.
    if (!path) return std::unexpected(path.error());
    paths.push_back(std::move(*path));
  }
  return paths;
}

ChooserResult ask_portal(PortalAsk ask, const PortalChooserOptions& settings) {
  // Declared first and so destroyed last: the connection, the timer and the subscriptions all go
  // while this context is still the thread's default.
  OwnMainContext context;
  auto session = SessionConnection::open();
  if (!session) return std::unexpected(unavailable(session.error()));
  GDBusConnection* connection = session->get();

  PortalWait wait;
  wait.while_waiting = &settings.while_waiting;
  wait.give_up = &settings.give_up;
  // Started before the first call to the portal, so that while_waiting already runs while the bus
  // is starting the portal.
  Ticker ticker(context.get(), &wait);

  auto version = chooser_version(context.get(), connection);
  if (!version) return std::unexpected(unavailable(version.error()));
  // Refused before anything is sent, so no chooser appears that could not return a folder.
  if (ask.directory && *version < kPortalVersionWithDirectories)
    return std::unexpected(fmt::format("this desktop portal cannot choose folders (its file chooser is version {})", *version));
  // Only OpenFile loses its folder on an older portal: at version 3 an OpenFile starting in /srv
  // is sent without current_folder, while a SaveFile keeps it.
  if (std::string_view(ask.method) == "OpenFile" && *version < kPortalVersionWithOpenFolder) ask.folder.clear();

  auto owner = portal_owner(context.get(), connection);
  if (!owner) return std::unexpected(unavailable(owner.error()));
  wait.owner = *owner;

  const std::string token = next_handle_token();
  // May be null, which a string_view must not be built from.
  const char* unique_name = g_dbus_connection_get_unique_name(connection);
  const std::string expected_handle = portal_request_path(unique_name ? unique_name : "", token);
  // Both subscriptions stand before the request is sent, so an answer that
  // arrives before the call's own reply is not missed.
  Subscription owner_watch(connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                           "/org/freedesktop/DBus", kPortalName, on_owner_changed, &wait);
  // Optional because the watch may have to move to another path, and a Subscription can be neither
  // copied nor moved.
  std::optional<Subscription> response_watch;
  response_watch.emplace(connection, wait.owner.c_str(), kRequestInterface, "Response", expected_handle.c_str(),
                         nullptr, on_response, &wait);

  CancellablePtr cancellable(g_cancellable_new());
  const std::string parent = portal_parent_window(ask.parent);
  // The reply brings only the request's handle; what the person chose comes later as the Response
  // signal. The call's default timeout therefore does not limit how long the chooser may stay
  // open.
  g_dbus_connection_call(connection, kPortalName, kPortalPath, kChooserInterface, ask.method,
                         g_variant_new("(ss@a{sv})", parent.c_str(), text_for_bus(ask.title).c_str(),
                                       options_value(ask, token)),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), on_call_finished,
                         &wait);

  // Counted from when the request was sent, so the time a portal takes to start is not charged to
  // the person. The steady clock ignores changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + settings.answer_limit;
  bool timed_out = false;
  bool followed_other_handle = false;
  while (!wait.answered && !wait.portal_left && !wait.call_error && !wait.given_up && !timed_out) {
    // Blocks until something is dispatched. The ticker makes sure that happens about every 50 ms,
    // without which the deadline below might never be looked at.
    g_main_context_iteration(context.get(), TRUE);
    // A portal older than handle tokens names its own request path.
    if (wait.call_finished && !wait.call_error && !followed_other_handle && wait.handle != expected_handle) {
      // The two handles stay different for good, so without this flag the loop would subscribe
      // again after every turn.
      followed_other_handle = true;
      response_watch.reset();
      response_watch.emplace(connection, wait.owner.c_str(), kRequestInterface, "Response", wait.handle.c_str(),
                             nullptr, on_response, &wait);
    }
    if (std::chrono::steady_clock::now() >= deadline) timed_out = true;
  }
  if (!wait.call_finished) {
    // The pending call still holds the address of wait. Cancelling makes its callback run soon,
    // and the loop after it keeps this frame alive until it has.
    g_cancellable_cancel(cancellable.get());
    while (!wait.call_finished) g_main_context_iteration(context.get(), TRUE);
  }
  // Closing needs a handle, and there is no point in it once the chooser has answered or the
  // portal is gone.
  if (!wait.answered && !wait.portal_left && !wait.call_error && !wait.handle.empty()) {
    // Nobody is waiting for this chooser any more: take it off the screen.
    (void)call_and_wait(context.get(), connection, wait.owner.c_str(), wait.handle.c_str(), kRequestInterface,
                        "Close", nullptr, "()", kCloseTimeoutMs);
  }

  // An answer wins over every other ending, including one that came in while the pending call was
  // being drained.
  if (wait.answered) return paths_of_answer(wait);
  // The program is quitting: nobody is left to tell.
  if (wait.given_up) return ChosenPaths{};
  if (wait.call_error) return std::unexpected(unavailable(*wait.call_error));
  if (wait.portal_left) return std::unexpected(std::string("the desktop portal stopped before the chooser closed"));
  // Shown in whole seconds: the default limit of 30 minutes reads as 1800 s.
  return std::unexpected(fmt::format("the file chooser gave no answer within {} s and was closed",
                                     std::chrono::duration_cast<std::chrono::seconds>(settings.answer_limit).count()));
}

}  // namespace

namespace {

// An id of 0 means the request names no window, and only then does the chooser's own parent step
// in.
ChooserParent parent_of(ChooserParent asked, const PortalChooserOptions& options) {
  return asked.x11_window != 0 ? asked : options.parent;
}

}  // namespace

std::string portal_parent_window(ChooserParent parent) {
  if (parent.x11_window == 0) return {};
  return fmt::format("x11:{:x}", parent.x11_window);
}

// Must build the same path as the portal does, or the early subscription listens in the wrong
// place. The colon is dropped and dots become underscores because neither may appear in a D-Bus
// object path: ":1.42" gives "1_42".
std::string portal_request_path(std::string_view unique_name, std::string_view handle_token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  for (char& c : sender)
    if (c == '.') c = '_';
  return fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, handle_token);
}

PortalFileChooser::PortalFileChooser(PortalChooserOptions options) : options_(std::move(options)) {}

ChooserResult PortalFileChooser::open_file(const OpenFileRequest& request) {
  PortalAsk ask;
  ask.title = request.title;
  ask.parent = parent_of(request.parent, options_);
  ask.filter = request.filter;
  ask.multiple = request.multiple;
  ask.folder = request.start_folder;
  auto chosen = ask_portal(std::move(ask), options_);
  // chosen is empty on an error and *chosen on a cancel, so both are tested before the list is
  // touched. A portal that returns several files for a single choice has all but the first
  // dropped.
  if (chosen && *chosen && !request.multiple && (*chosen)->size() > 1) (*chosen)->resize(1);
  return chosen;
}

ChooserResult PortalFileChooser::open_folder(const OpenFolderRequest& request) {
  PortalAsk ask;
  ask.title = request.title;
  ask.parent = parent_of(request.parent, options_);
  // Makes ask_portal insist on a portal that can choose folders; the method stays OpenFile.
  ask.directory = true;
  ask.folder = request.start_folder;
  auto chosen = ask_portal(std::move(ask), options_);
  if (chosen && *chosen && (*chosen)->size() > 1) (*chosen)->resize(1);
  return chosen;
}

ChooserResult PortalFileChooser::save_file(const SaveFileRequest& request) {
  PortalAsk ask;
  // Besides choosing the dialog, this keeps the starting folder on older portals, since ask_portal
  // drops it for OpenFile only.
  ask.method = "SaveFile";
  ask.title = request.title;
  ask.parent = parent_of(request.parent, options_);
  ask.filter = request.filter;
  ask.folder = request.start_folder;
  ask.proposed_name = request.proposed_name;
  auto chosen = ask_portal(std::move(ask), options_);
  if (chosen && *chosen && (*chosen)->size() > 1) (*chosen)->resize(1);
  return chosen;
}

}  // namespace quobra
