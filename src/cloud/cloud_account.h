#pragma once
// The cloud account: registration, login, staying logged in across restarts, the account's
// data, password change and log-out, against the cloud server's REST API.
//
// Every operation blocks while it talks to the server: a window runs it on a worker
// (std::jthread) and hands the result back through a queued call. The stop token cancels the
// transfer. The access token lives in memory and, when the login is remembered, in the
// secret store; the password is never stored. The login name is kept in "LoginCloud.ini" in
// the data folder (section "ID", key "0").

#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/secret_store.h"
#include "net/http_client.h"

namespace orvex {

enum class ECloudResult {
    Ok,
    NoServer,          // no server address is set: nothing was sent
    InvalidName,       // "用户名不合法" / "ID错误"
    InvalidEmail,      // "邮箱错误"
    InvalidPassword,   // "密码不合法"
    PasswordsDiffer,   // "两次输入的内容不相同"
    TermsNotAccepted,  // "请同意条约"
    Unreachable,       // the network text of the login page
    WrongCredentials,  // "用户名或者密码错误！"
    NotLoggedIn,       // no token, or the server no longer accepts it
    Refused,           // the server said no (its message is in the outcome)
    BadAnswer,         // "解析失败"
    Cancelled,
    StorageFailed,  // the login could not be remembered
};

struct SCloudOutcome {
    ECloudResult result = ECloudResult::Ok;
    std::string message;  // the server's own message when it refused
    bool Ok() const { return result == ECloudResult::Ok; }
};

// The text a window shows for a result (the cloud pages' own texts).
std::string_view CloudResultText(ECloudResult result);

struct SCloudChoice {
    std::string name;  // "name" of a country, "language" of a language
    std::string code;  // "code" of a country, "id" of a language
};

struct SRegistration {
    std::string name;
    std::string email;
    std::string password;
    std::string passwordAgain;
    bool termsAccepted = false;
    int countryId = 1;
    int languageId = 1;
};

struct SAccountData {
    std::string name;
    std::string email;
};

class CCloudAccount {
  public:
    // `baseUrl`: the server, such as "https://cloud.example.org" (empty: no server, and no
    // request is ever made). `dataDir` holds "LoginCloud.ini".
    CCloudAccount(CHttpClient client, std::string baseUrl, std::filesystem::path dataDir,
                  std::unique_ptr<ISecretStore> secrets);

    // The input checks of the pages.
    static bool IsValidName(std::string_view name);  // 6 to 16 letters or digits
    static bool IsValidPassword(std::string_view password) { return IsValidName(password); }
    static bool IsValidEmail(std::string_view email);
    static std::string MailDomain(std::string_view email);

    SCloudOutcome Countries(std::vector<SCloudChoice>& out, std::stop_token stop = {});
    SCloudOutcome Languages(std::vector<SCloudChoice>& out, std::stop_token stop = {});
    SCloudOutcome Register(const SRegistration& registration, std::stop_token stop = {});
    // With `remember`, the login survives a restart (RestoreLogin).
    SCloudOutcome Login(std::string_view name, std::string_view password, bool remember,
                        std::stop_token stop = {});
    // At start: exchanges the remembered token for a fresh one. NotLoggedIn when none is
    // remembered (nothing is sent) or the server refused it (then it is forgotten).
    SCloudOutcome RestoreLogin(std::stop_token stop = {});
    SCloudOutcome RequestPasswordMail(std::string_view email, std::stop_token stop = {});
    SCloudOutcome FetchAccount(SAccountData& out, std::stop_token stop = {});
    // Success ends the login (the server ends every login of the account).
    SCloudOutcome ChangePassword(std::string_view password, std::string_view again,
                                 std::stop_token stop = {});
    // Ends the login here and on the server; the remembered token is forgotten.
    SCloudOutcome Logout(std::stop_token stop = {});

    bool LoggedIn() const;
    // The token every authorised request carries (sharing and updates use it).
    std::string AccessToken() const;
    // The remembered login name ("" when none).
    std::string RememberedName() const;
    const std::string& BaseUrl() const { return m_baseUrl; }
    const CHttpClient& Client() const { return m_client; }
    std::string_view SecretStoreName() const { return m_secrets->Name(); }

  private:
    SCloudOutcome Refusal(const SHttpResponse& response, ECloudResult whenNoMessage) const;
    void SetToken(std::string token);
    bool RememberToken(const std::string& token);
    void Forget();

    CHttpClient m_client;
    std::string m_baseUrl;
    std::filesystem::path m_dataDir;
    std::unique_ptr<ISecretStore> m_secrets;
    mutable std::mutex m_lock;
    std::string m_token;
    std::string m_name;
};

// "LoginCloud.ini": sections of "key=value" lines. Values with a control byte are refused.
class CLoginIni {
  public:
    explicit CLoginIni(std::filesystem::path path) : m_path(std::move(path)) {}
    std::string Get(std::string_view section, std::string_view key,
                    std::string_view fallback = "0") const;
    // Replaces the file atomically. False for an unsafe section, key or value.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

  private:
    std::filesystem::path m_path;
};

}  // namespace orvex
