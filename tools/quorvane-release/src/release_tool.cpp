/*
 * Runs the release commands: each one turns its words into options, checks them, fills a request
 * struct and hands it to the release functions that do the cryptography and file work.
 * run_release_tool picks the handler by the first word and passes on the rest. Handlers return a
 * Failure instead of printing errors or exiting, so messages and exit statuses are settled in one
 * place at the end. Signing a package, alone or straight after building a delta, goes through
 * sign_package. Cheap checks come before the password prompt, so that a mistyped option does not
 * cost the user a password entry. Progress goes to standard error, which leaves standard output
 * for the key text and the requested help.
 */
#include <charconv>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>

#include "release/command_line.hpp"
#include "release/delta_installer.hpp"
#include "release/file_io.hpp"
#include "release/password_prompt.hpp"
#include "release/public_key_file.hpp"
#include "release/release_steps.hpp"
#include "release/release_version.hpp"

namespace quorvane::release {

namespace {

// Printed as it stands, so the layout here is what the user sees. Some values are stated here and
// again in code, such as latest.json in manifest() and the 0-100 range in rollout_percent; change
// both together.
constexpr std::string_view usage = R"(quorvane-release: cuts signed releases of Quorvane desktop.

  quorvane-release keygen -s SECRET_KEY [-p PUBLIC_KEY] [--unencrypted] [--force]
      Makes a minisign key pair. The secret key file (mode 0600) is encrypted
      with a password (asked on the terminal, or the first line of standard
      input) unless --unencrypted is given. The public key file defaults to
      SECRET_KEY.pub. Prints the base64 public-key text that the build
      setting QUORVANE_UPDATE_PUBKEY_FILE takes, as a file.

  quorvane-release sign -s SECRET_KEY --version VERSION [--from VERSION]
                        [--product ID] [--platform KEY] [--legacy] PACKAGE
      Writes PACKAGE.minisig (a minisign signature file) and PACKAGE.sig (its
      base64 text, which the manifest carries). The trusted comment names
      the release: product (default ru.quorvane.desktop), platform (default
      windows-x86_64-nsis), version, and for a delta package --from, the
      version it applies over; the client refuses a package whose words are
      not those of the offer. The package's BLAKE2b hash is signed unless
      --legacy asks for a signature over the package itself.

  quorvane-release manifest -s SECRET_KEY --version VERSION --url URL --signature SIG_FILE
                            [--notes TEXT | --notes-file FILE] [--pub-date RFC3339]
                            [--valid-days DAYS] [--product ID]
                            [--delta FROM=URL,DELTA_SIG_FILE]... [--rollout PERCENT]
                            [-o OUTPUT]
      Writes the update manifest (default OUTPUT: latest.json) offering the
      package for windows-x86_64-nsis, and its signature OUTPUT.minisig,
      made with the packages' key; serve both side by side. pub_date
      defaults to now; the manifest expires DAYS (default 30) from now, and
      clients refuse it after that, so publish a fresh one in time.
      SIG_FILE is PACKAGE.sig or PACKAGE.minisig; its words must name this
      version. Each --delta offers a delta package to installations of
      version FROM; its size is read from the package beside DELTA_SIG_FILE
      (the file name without .sig or .minisig), and its signature must name
      --from FROM. --rollout offers the version automatically to PERCENT
      (0-100) of installations only; manual checks always see it.

  quorvane-release delta --from OLD_PAYLOAD_DIR --to NEW_PAYLOAD_DIR
                         --from-version OLD_VERSION --version VERSION -o OUTPUT.exe
                         [-s SECRET_KEY [--product ID] [--platform KEY]]
                         [--script NSI] [--icon ICO] [--healthy-wait SECONDS]
      Builds the delta update installer (makensis, Debian package nsis) that
      turns an installation of OLD_VERSION into VERSION: it carries the new
      and changed files only, removes the files VERSION no longer has, and
      applies only under /UPDATE over exactly OLD_VERSION whose kept files
      have the expected SHA-256; otherwise it changes nothing and exits
      with a non-zero status. With -s it is signed at once as sign --from
      OLD_VERSION would sign it; otherwise sign it so. Like the full
      installer, it keeps the files it replaces until the version it starts
      has shown its first page, and puts them back if that does not happen
      within SECONDS (120 unless given).

  quorvane-release verify -p PUBLIC_KEY --signature SIG_FILE PACKAGE
      Checks the package as the client does. PUBLIC_KEY is a minisign public
      key file or a file with the base64 public-key text.
)";

// The status becomes the exit status of the process. Failure{message} keeps 1, meaning the command
// was understood but the work failed; usage_error sets 2 for a command line that cannot be used.
struct Failure {
    std::string message;
    int status = 1;
};

// For mistakes the user mends by retyping the command, hence the pointer to the help. Failures of
// files, keys or signatures use Failure directly and so carry no such hint.
Failure usage_error(std::string message) {
    return {std::move(message) + " (see quorvane-release --help)", 2};
}

// Returns a copy of the value. The name is the long form, since aliases such as -s are mapped to
// it in the parse_arguments specification.
std::expected<std::string, Failure> required(const ParsedArguments& parsed, const std::string& name) {
    if (const auto* value = parsed.value(name)) return *value;
    return std::unexpected(usage_error("missing " + name));
}

// No operand and two or more are both refused; the word in what only serves the message.
std::expected<std::string, Failure> single_operand(const ParsedArguments& parsed, std::string_view what) {
    if (parsed.operands.size() != 1)
        return std::unexpected(usage_error("expected exactly one " + std::string(what)));
    return parsed.operands.front();
}

std::expected<void, Failure> keygen(const std::vector<std::string>& arguments) {
    // The aliases map short names to long ones, so the lookups below ask for --secret-key even
    // when the user typed -s.
    auto parsed = parse_arguments(arguments, {.aliases = {{"-s", "--secret-key"}, {"-p", "--public-key"}},
                                              .valued = {"--secret-key", "--public-key"},
                                              .flags = {"--unencrypted", "--force"},
                                              .repeatable = {}});
    if (!parsed) return std::unexpected(usage_error(parsed.error()));
    if (!parsed->operands.empty()) return std::unexpected(usage_error("keygen takes no operands"));
    auto secret = required(*parsed, "--secret-key");
    if (!secret) return std::unexpected(secret.error());

    KeygenRequest request;
    request.secret_key_path = *secret;
    // The suffix is appended and replaces nothing: release.key gives release.key.pub.
    request.public_key_path =
        parsed->value("--public-key") ? *parsed->value("--public-key") : *secret + ".pub";
    request.overwrite = parsed->flag("--force");
    // With --unencrypted the password stays unset, and that absence is what marks the key as not
    // encrypted, here and in the message below. The terminal is then not asked at all.
    if (!parsed->flag("--unencrypted")) {
        auto password = read_password(PasswordUse::New);
        if (!password) return std::unexpected(Failure{password.error()});
        request.password = std::move(*password);
    }
    auto setting = create_key_pair_files(request);
    if (!setting) return std::unexpected(Failure{setting.error()});
    // The explanations go to standard error so that redirecting standard output to a file captures
    // the key text alone, ready for the build setting.
    std::cerr << "secret key: " << request.secret_key_path.string()
              << (request.password ? " (encrypted)" : " (NOT encrypted)")
              << " - keep it secret, never commit it\n"
              << "public key: " << request.public_key_path.string() << "\n"
              << "public-key text for the build setting, on standard output:\n";
    std::cout << *setting << '\n';
    return {};
}

// Expects the package to exist already: sign gets it from the user, delta has just built it.
std::expected<void, Failure> sign_package(const std::string& secret, const SignRequest& request) {
    // Refuse a bad version or a missing package before asking for a password.
    for (const auto& version : {std::optional(request.version), request.from_version}) {
        // A full package has no from_version, so that entry is skipped. The canonical form is used
        // only to see whether the version is valid; the request keeps the text as it was given.
        if (!version) continue;
        if (auto canonical = canonical_release_version(*version); !canonical)
            return std::unexpected(Failure{canonical.error()});
    }
    if (auto readable = check_readable_file(request.package_path); !readable)
        return std::unexpected(Failure{readable.error()});
    // The prompt is handed over as a function, so nothing is asked on this line itself;
    // load_secret_key decides whether to call it. PasswordUse::Existing sets this apart from the
    // new password that keygen asks for.
    auto key = load_secret_key(secret, [] { return read_password(PasswordUse::Existing); });
    if (!key) return std::unexpected(Failure{key.error()});
    auto signed_package = sign_release_package(*key, request);
    if (!signed_package) return std::unexpected(Failure{signed_package.error()});
    // The trusted comment is shown because it is what the signature vouches for besides the
    // package, so the user can compare its words with the release intended.
    std::cerr << "signed " << request.package_path.string()
              << "\n  trusted comment: " << signed_package->trusted_comment
              << "\n  minisign signature file: " << signed_package->signature_file_path.string()
              << "\n  signature text for the manifest: " << signed_package->signature_text_path.string()
              << "\n";
    return {};
}

std::expected<void, Failure> sign(const std::vector<std::string>& arguments) {
    auto parsed = parse_arguments(
        arguments, {.aliases = {{"-s", "--secret-key"}},
                    .valued = {"--secret-key", "--version", "--from", "--product", "--platform"},
                    .flags = {"--legacy"},
                    .repeatable = {}});
    if (!parsed) return std::unexpected(usage_error(parsed.error()));
    auto secret = required(*parsed, "--secret-key");
    auto version = required(*parsed, "--version");
    auto package = single_operand(*parsed, "PACKAGE");
    // All three are looked up first and reported in this order, one at a time: if both the key and
    // the version are missing, the user hears about --secret-key. After the loop each can be
    // dereferenced.
    for (const auto* missing : {&secret, &version, &package})
        if (!*missing) return std::unexpected(missing->error());

    SignRequest request;
    request.package_path = *package;
    request.version = *version;
    // Here --from is a version and marks the package as a delta; in the delta command the same
    // option names a directory.
    if (const auto* from = parsed->value("--from")) request.from_version = *from;
    // Without these options the defaults of SignRequest stand; they are not repeated here.
    if (const auto* product = parsed->value("--product")) request.product = *product;
    if (const auto* platform = parsed->value("--platform")) request.platform = *platform;
    request.algorithm = parsed->flag("--legacy") ? SignatureAlgorithm::Legacy : SignatureAlgorithm::Prehashed;
    // Read before the password prompt, so the time handed on for signing is when the command
    // started, not when the password was entered.
    request.timestamp = std::time(nullptr);
    return sign_package(*secret, request);
}

// Accepts digits only, with the whole text used up. "50%" stops at the percent sign and is
// refused, "" gives a parse error, and "-5" is read as a number but fails the range. 0 is valid
// and differs from leaving the option out, which keeps the request's default.
std::expected<int, Failure> rollout_percent(const std::string& text) {
    int percent = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
    if (error != std::errc{} || end != text.data() + text.size() || percent < 0 || percent > 100)
        return std::unexpected(
            usage_error("--rollout takes a whole percentage from 0 to 100, not \"" + text + "\""));
    return percent;
}

// FROM=URL,SIG_FILE: the signature file is named last so that a comma in
// the address (rare, but legal) does not split it.
std::expected<DeltaRequest, Failure> delta_request(const std::string& option) {
    // The first equals sign ends FROM, so later ones in the address do no harm, and the last comma
    // starts the file name, which therefore cannot hold a comma itself. With "1.2.0=U,a,b.sig" the
    // positions are 5 and 9: FROM is "1.2.0", the address is the 3 characters "U,a" and the file
    // is "b.sig".
    const auto equals = option.find('=');
    const auto comma = option.rfind(',');
    // The npos tests come first so that the arithmetic after them works on real positions. The
    // others refuse a comma before the equals sign, an empty FROM, an empty address and an empty
    // file name, in that order.
    if (equals == std::string::npos || comma == std::string::npos || comma < equals || equals == 0 ||
        comma == equals + 1 || comma + 1 == option.size())
        return std::unexpected(usage_error("--delta takes FROM=URL,SIG_FILE, not \"" + option + "\""));
    DeltaRequest delta;
    delta.from_version = option.substr(0, equals);
    delta.url = option.substr(equals + 1, comma - equals - 1);
    const std::filesystem::path signature_path = option.substr(comma + 1);
    auto signature_file = read_text_file(signature_path);
    if (!signature_file) return std::unexpected(Failure{signature_file.error()});
    auto signature = signature_text_from_file_text(*signature_file);
    // The path is added here because signature_text_from_file_text sees only the text and cannot
    // name the file, which matters when several --delta options are given.
    if (!signature) return std::unexpected(Failure{signature_path.string() + ": " + signature.error()});
    delta.signature_text = std::move(*signature);

    // This check protects the step below, which strips the last extension whatever it is: given
    // "app.exe" as the signature file, it would go looking for a package called "app".
    const std::string extension = signature_path.extension().string();
    if (extension != ".sig" && extension != ".minisig")
        return std::unexpected(Failure{signature_path.string() +
                                       ": a delta's signature file is named after its package, with .sig or "
                                       ".minisig added"});
    // Only the last extension goes: "app.exe.minisig" becomes "app.exe", in the same directory as
    // the signature.
    std::filesystem::path package = signature_path;
    package.replace_extension();
    std::error_code error;
    // The overload with an error code reports a missing package as a value instead of throwing.
    // The size means nothing when error is set, so it is copied into the request only after the
    // test.
    const auto size = std::filesystem::file_size(package, error);
    if (error)
        return std::unexpected(Failure{
            package.string() + ": the delta package must lie beside its signature: " + error.message()});
    delta.size = size;
    return delta;
}

// Same strict reading as rollout_percent: "30d" is refused because parsing stops at the d, and a
// number too large for int is a parse error. Zero is refused, since such a manifest would expire
// as soon as it is made; the upper bound is about ten years.
std::expected<int, Failure> valid_days(const std::string& text) {
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (error != std::errc{} || end != text.data() + text.size() || days < 1 || days > 3660)
        return std::unexpected(
            usage_error("--valid-days takes a whole number of days from 1 to 3660, not \"" + text + "\""));
    return days;
}

// Everything the manifest says, from the command line and the files it names.
std::expected<ManifestRequest, Failure> manifest_request(const ParsedArguments& parsed) {
    auto version = required(parsed, "--version");
    auto url = required(parsed, "--url");
    auto signature_path = required(parsed, "--signature");
    for (const auto* missing : {&version, &url, &signature_path})
        if (!*missing) return std::unexpected(missing->error());
    // Both options fill the same field, so taking both would silently drop one of the texts.
    if (parsed.value("--notes") && parsed.value("--notes-file"))
        return std::unexpected(usage_error("give --notes or --notes-file, not both"));

    ManifestRequest request;
    request.version = *version;
    request.url = *url;
    if (const auto* product = parsed.value("--product")) request.product = *product;
    if (const auto* notes = parsed.value("--notes")) request.notes = *notes;
    if (const auto* notes_file = parsed.value("--notes-file")) {
        auto notes = read_text_file(*notes_file);
        if (!notes) return std::unexpected(Failure{notes.error()});
        request.notes = std::move(*notes);
    }
    // Passed on as typed; this function does not look at the form of the date. manifest() tries
    // out the whole request before it asks for a password.
    if (const auto* pub_date = parsed.value("--pub-date")) request.pub_date = *pub_date;
    if (const auto* days = parsed.value("--valid-days")) {
        auto valid = valid_days(*days);
        if (!valid) return std::unexpected(valid.error());
        request.valid_days = *valid;
    }
    // Set only when the option is given, so that an explicit 0 stays distinct from no rollout
    // limit being asked for.
    if (const auto* rollout = parsed.value("--rollout")) {
        auto percent = rollout_percent(*rollout);
        if (!percent) return std::unexpected(percent.error());
        request.rollout_percent = *percent;
    }
    // The list has no entry when --delta was not used, and the manifest then offers no deltas.
    // Otherwise they are added in the order of the list, and the first bad one ends the command,
    // so a manifest is not made with some of them left out.
    if (const auto found = parsed.repeated.find("--delta"); found != parsed.repeated.end()) {
        for (const std::string& option : found->second) {
            auto delta = delta_request(option);
            if (!delta) return std::unexpected(delta.error());
            request.deltas.push_back(std::move(*delta));
        }
    }
    // The full package's signature is read last, so a mistake in the other options or in a delta's
    // files is reported before one in this file. The package itself is not opened, unlike a
    // delta's, whose size is needed.
    auto signature_file = read_text_file(*signature_path);
    if (!signature_file) return std::unexpected(Failure{signature_file.error()});
    auto signature = signature_text_from_file_text(*signature_file);
    if (!signature) return std::unexpected(Failure{*signature_path + ": " + signature.error()});
    request.signature_text = std::move(*signature);
    return request;
}

std::expected<void, Failure> manifest(const std::vector<std::string>& arguments) {
    auto parsed = parse_arguments(
        arguments, {.aliases = {{"-o", "--output"}, {"-s", "--secret-key"}},
                    .valued = {"--secret-key", "--version", "--url", "--signature", "--notes", "--notes-file",
                               "--pub-date", "--valid-days", "--product", "--output", "--rollout"},
                    .flags = {},
                    .repeatable = {"--delta"}});
    if (!parsed) return std::unexpected(usage_error(parsed.error()));
    if (!parsed->operands.empty()) return std::unexpected(usage_error("manifest takes no operands"));
    auto secret = required(*parsed, "--secret-key");
    if (!secret) return std::unexpected(secret.error());
    const std::filesystem::path output =
        parsed->value("--output") ? *parsed->value("--output") : "latest.json";
    // A lone dash commonly stands for standard output, which cannot carry two files. Without this
    // test it would be taken as a file name.
    if (output == "-")
        return std::unexpected(
            usage_error("a signed manifest is two files (OUTPUT and OUTPUT.minisig): give -o FILE"));
    auto request = manifest_request(*parsed);
    if (!request) return std::unexpected(request.error());
    // Refuse a manifest the client would not take before asking for a password.
    if (auto text = release_manifest_text(*request); !text) return std::unexpected(Failure{text.error()});

    auto key = load_secret_key(*secret, [] { return read_password(PasswordUse::Existing); });
    if (!key) return std::unexpected(Failure{key.error()});
    // Only the file name goes into the signing call, without its directory: "out/latest.json" is
    // passed as "latest.json". The time is read after the password has been entered, so waiting at
    // the prompt does not use up the manifest's validity.
    auto signed_manifest =
        sign_release_manifest(*key, *request, output.filename().string(), std::time(nullptr));
    if (!signed_manifest) return std::unexpected(Failure{signed_manifest.error()});
    // Reached only once signing has succeeded, so a wrong password or a refused request leaves an
    // earlier manifest at this path as it was.
    if (auto written = write_signed_manifest(*signed_manifest, output); !written)
        return std::unexpected(Failure{written.error()});
    std::cerr << "wrote " << output.string() << " and its signature " << output.string() << ".minisig\n";
    return {};
}

// --healthy-wait: whole seconds, at least one.
std::expected<std::optional<unsigned>, Failure> healthy_wait_seconds(const ParsedArguments& parsed) {
    // The result has three outcomes: an error for bad text, an empty optional when the option is
    // absent, and a number. The empty one is handed on, so the default wait is not chosen here.
    const auto* text = parsed.value("--healthy-wait");
    if (!text) return std::nullopt;
    unsigned seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // Parsing into an unsigned type already refuses a minus sign, so "-5" is a parse error and
    // does not wrap to a huge number. Zero parses and has to be refused by itself.
    if (error != std::errc() || end != text->data() + text->size() || seconds == 0 || seconds > 3600)
        return std::unexpected(usage_error("--healthy-wait takes a number of seconds from 1 to 3600"));
    return seconds;
}

// Builds first and signs second, if a key is given. In this command --from and --to are payload
// directories, while --from-version and --version carry the versions.
std::expected<void, Failure> delta(const std::vector<std::string>& arguments) {
    auto parsed = parse_arguments(
        arguments, {.aliases = {{"-o", "--output"}, {"-s", "--secret-key"}},
                    .valued = {"--from", "--to", "--from-version", "--version", "--output", "--script",
                               "--icon", "--secret-key", "--product", "--platform", "--healthy-wait"},
                    .flags = {},
                    .repeatable = {}});
    if (!parsed) return std::unexpected(usage_error(parsed.error()));
    if (!parsed->operands.empty()) return std::unexpected(usage_error("delta takes no operands"));
    // Optional here, unlike in sign and manifest, so it is kept as a pointer into parsed, and null
    // means build without signing.
    const auto* secret = parsed->value("--secret-key");
    // These two options only matter to the signature. Taking them without a key would let the user
    // believe they had an effect.
    if (!secret && (parsed->value("--product") || parsed->value("--platform")))
        return std::unexpected(
            usage_error("--product and --platform name the signature's words: give -s too"));
    DeltaInstallerRequest request;
    // Pairs each option with the request field it fills, so all mandatory options share one check
    // and the first missing one is reported in list order. The pointers refer to request, which
    // outlives the loop. A new mandatory version option needs just one more pair here.
    for (const auto& [name, field] : std::vector<std::pair<std::string, std::string*>>{
             {"--from-version", &request.from_version}, {"--version", &request.version}}) {
        auto value = required(*parsed, name);
        if (!value) return std::unexpected(value.error());
        *field = *value;
    }
    // A separate loop only because these fields are paths, not strings.
    for (const auto& [name, field] :
         std::vector<std::pair<std::string, std::filesystem::path*>>{{"--from", &request.old_payload},
                                                                     {"--to", &request.new_payload},
                                                                     {"--output", &request.output}}) {
        auto value = required(*parsed, name);
        if (!value) return std::unexpected(value.error());
        *field = *value;
    }
    // Without the options, the script and icon are the ones named by macros fixed when the tool
    // was built.
    request.script = parsed->value("--script") ? *parsed->value("--script") : QUORVANE_DELTA_INSTALLER_SCRIPT;
    request.icon = parsed->value("--icon") ? *parsed->value("--icon") : QUORVANE_INSTALLER_ICON;
    const auto wait = healthy_wait_seconds(*parsed);
    if (!wait) return std::unexpected(wait.error());
    request.healthy_wait_seconds = *wait;
    // The installer is written before any password is asked for. If signing then fails, the
    // command fails too, but the built file stays on disk and can be signed later with sign
    // --from.
    auto summary = build_delta_installer(request);
    if (!summary) return std::unexpected(Failure{summary.error()});
    std::cerr << "wrote " << request.output.string() << ": " << summary->carried << " files carried, "
              << summary->kept << " kept, " << summary->removed << " removed\n";
    if (!secret) return {};
    SignRequest signing;
    // Signs exactly what was just built, with the versions it was built from, so the signed words
    // cannot drift from the package. The algorithm is left at the default of SignRequest, as this
    // command has no --legacy option.
    signing.package_path = request.output;
    signing.version = request.version;
    signing.from_version = request.from_version;
    if (const auto* product = parsed->value("--product")) signing.product = *product;
    if (const auto* platform = parsed->value("--platform")) signing.platform = *platform;
    signing.timestamp = std::time(nullptr);
    return sign_package(*secret, signing);
}

// Works from files alone: it needs no secret key and asks for no password.
std::expected<void, Failure> verify(const std::vector<std::string>& arguments) {
    auto parsed = parse_arguments(arguments, {.aliases = {{"-p", "--public-key"}},
                                              .valued = {"--public-key", "--signature"},
                                              .flags = {},
                                              .repeatable = {}});
    if (!parsed) return std::unexpected(usage_error(parsed.error()));
    auto public_key_path = required(*parsed, "--public-key");
    auto signature_path = required(*parsed, "--signature");
    auto package_path = single_operand(*parsed, "PACKAGE");
    for (const auto* missing : {&public_key_path, &signature_path, &package_path})
        if (!*missing) return std::unexpected(missing->error());

    auto public_key_file = read_text_file(*public_key_path);
    if (!public_key_file) return std::unexpected(Failure{public_key_file.error()});
    // Brings either accepted form of public key file to the one text form that
    // verify_release_package takes.
    auto public_key = public_key_setting_from_file_text(*public_key_file);
    if (!public_key) return std::unexpected(Failure{*public_key_path + ": " + public_key.error()});
    auto signature_file = read_text_file(*signature_path);
    if (!signature_file) return std::unexpected(Failure{signature_file.error()});
    auto signature = signature_text_from_file_text(*signature_file);
    if (!signature) return std::unexpected(Failure{*signature_path + ": " + signature.error()});
    auto package = read_binary_file(*package_path);
    if (!package) return std::unexpected(Failure{package.error()});

    // Gives back the trusted comment on success. No expected version or product goes into the
    // call, so the comment is printed for the user to compare with the release they meant to
    // check.
    auto comment = verify_release_package(*package, *signature, *public_key);
    if (!comment) return std::unexpected(Failure{*package_path + ": " + comment.error()});
    std::cerr << "signature verified\ntrusted comment: " << *comment << '\n';
    return {};
}

}  // namespace

// Expects the arguments without the program name, so the first one is the command. Returns the
// exit status and leaves ending the process to the caller.
int run_release_tool(const std::vector<std::string>& arguments) {
    // The test for an empty list has to come first, because front() on an empty vector is
    // undefined. Help is recognised only as the first word; after a command, --help goes to that
    // command's parser.
    if (arguments.empty() || arguments.front() == "--help" || arguments.front() == "-h" ||
        arguments.front() == "help") {
        (arguments.empty() ? std::cerr : std::cout) << usage;
        // Asking for help is a success and prints to standard output. Giving no arguments is a
        // usage error: the same text goes to standard error, with the status that usage_error
        // uses.
        return arguments.empty() ? 2 : 0;
    }
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // Starts out as success, so each branch below must assign it; the last one turns an unknown
    // word into a usage error.
    std::expected<void, Failure> result;
    if (command == "keygen")
        result = keygen(rest);
    else if (command == "sign")
        result = sign(rest);
    else if (command == "manifest")
        result = manifest(rest);
    else if (command == "delta")
        result = delta(rest);
    else if (command == "verify")
        result = verify(rest);
    else
        result = std::unexpected(usage_error("unknown command " + command));
    if (!result) {
        std::cerr << "quorvane-release " << command << ": " << result.error().message << '\n';
        return result.error().status;
    }
    return 0;
}

}  // namespace quorvane::release
