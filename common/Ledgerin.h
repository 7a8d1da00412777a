#pragma once
// Ledgerin: the database layer. The process's session values and its one
// global connection, the statement layer on it, id counters and the change
// stamps of objects that several users edit.
//
// Every operation on the global connection checks first that it is open and
// otherwise returns its failure value without a message. Database failures
// are shown with DbShowErrors where the operation says so, and returned as
// values; nothing throws.

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Shared.h"

namespace ledgerin {

using shared::WindowHandle;

// ---------------------------------------------------------------------------
// Forwarders to Shared, exported here under the same names

// Rewrites placeholders in place (see shared::FormatSQL); 1.
int FormatSQLa(std::string& sql, const std::string& databases);
// The same on a buffer of the given capacity; 0, buffer unchanged, when the
// result would not fit.
int FormatSQLa(char* buffer, std::size_t capacity, const std::string& databases);
int DbShowErrors(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, const std::string& label, SQLRETURN rc);
int SetSessionOption(SQLHDBC hdbc, int option, const char* value);
int SetTransactionLocking(SQLHDBC hdbc, int committed);

// ---------------------------------------------------------------------------
// Connection and session values

// The database account with which the layer and the dialog libraries
// connect: a setting of the installation. It is read from the file
// "database-account" below ARRABEL_ROOT (first line the user, second the
// password; the file must be private to its owner) unless set here first.
// Without either the user is "Arrabel" with an empty password.
void SetDatabaseAccount(const std::string& user, const std::string& password);
// That account, for libraries that connect on their own.
void GetDatabaseAccount(std::string& user, std::string& password);
// An account file of the installation below ARRABEL_ROOT (first line the
// user, second the password): true with both when the file exists, is
// private to its owner and names a user.
bool ReadInstallationAccount(const std::string& fileName, std::string& user, std::string& password);

// Stores the data source and the account, builds the connect string and, on
// the first call of the process, sets up connection pooling; 1, or 0 after
// "Error configuring ODBC datasource environment".
int ConfigureConnection(const std::string& dataSource, int unused1 = 0, int unused2 = 0);
int OpenConnection();
int CloseConnection();
int DbConnect(const std::string& dataSource, const std::string& user, const std::string& password, SQLHENV* henv,
              SQLHDBC* hdbc, int unused = 0);
int DbDisconnect(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt);
int TestConnection(const std::string& dataSource, const std::string& user, const std::string& password);
// Why the last DbConnect of the process failed, in the driver's and the
// server's words (empty after a success).
std::string LastConnectionError();
int ConfigureLedgerin(const std::string& databaseName, const std::string& customerId, const std::string& custDataPath,
                      WindowHandle mainWindow);
// Switches the global connection to a database.
int UseDatabase(const std::string& databaseName);

void GetConnectString(std::string& out);
// The connect string as a message may show it: every PWD or PASSWORD value, braced or
// not, replaced by the mask.
std::string MaskedConnectString(const std::string& connect, const std::string& mask = "*****");
void GetDatabaseName(std::string& out);
void GetCustomerID(std::string& out);
void GetCustDataPath(std::string& out);
int GetCurrentUserId();
int GetCompanyID();
void GetLoginName(std::string& login, std::string& fullName, std::string& barcode);
bool GetConnectionAttributes(std::string& dataSource, std::string& user, std::string& password);
bool GetEnvironmentHandle(SQLHENV* henv);
WindowHandle GetMainWindow();
// Reads "Brand" and "PrintBrand" of the machine's setup key: the brand
// number, its product text in text and the print brand in *printBrand.
int InitializeBranding(std::string& text, int* printBrand);
int GetIconId();
std::string GetBrandName();

// The values the logon sets.
void SetLogonValues(int userId, int companyId, const std::string& login, const std::string& fullName,
                    const std::string& barcode);

// The global connection's handles while it is open (null otherwise).
SQLHDBC GlobalConnection();

// ---------------------------------------------------------------------------
// Statements, record sets and transactions on the global connection

int AllocateStatement(SQLHDBC hdbc, SQLHSTMT* hstmt, int unused = 0);
int ExecuteQuery(const std::string& sql);
int OpenRecordSet(SQLHSTMT* hstmt, const std::string& sql, int forwardOnly);
int GetRecord(SQLHSTMT hstmt);
// buffer holds at least 255 bytes.
int GetFieldValue(SQLHSTMT hstmt, int column, int cType, void* buffer, SQLLEN* indicator);
int CloseRecordSet(SQLHSTMT hstmt);
// Binds a column of the layer's shared enumeration statement.
int BindField(void* unused, int column, int cType, void* buffer, SQLLEN* indicator);
// The shared enumeration statement of the layer's enumerators (null when none).
SQLHSTMT& EnumerationStatement();
int NumRecords(const std::string& databases, const std::string& table, const std::string& condition);
// Joins the column's values, each followed by ";", into out while the text
// stays within length characters.
int GetColumnTxt(void* unused, std::string& out, int length, const std::string& table, const std::string& column,
                 const std::string& condition, int* count);
int BeginTransaction();
// completion: 0 commit, 1 roll back.
int EndTransaction(int completion);
// Runs an SQL script in batches ended by "go" lines.
int RunQueryFromFile(const std::string& path, SQLHDBC hdbc);

// ---------------------------------------------------------------------------
// Id counters (columns of tblMaxValues)

// The first of count new ids of a counter, on the caller's connection and
// inside its transaction when it has one; 0 on any failure.
long GetNextIndex(SQLHDBC hdbc, const std::string& counter, int count, const std::string& databases);
// The same on the global connection in a transaction of its own.
long ReserveIndex(const std::string& counter, long count, const std::string& databases);

// ---------------------------------------------------------------------------
// Change stamps

class CTimestamp {
 public:
  bool operator==(const CTimestamp& other) const;
  bool operator!=(const CTimestamp& other) const { return !(*this == other); }
  bool IsEmpty() const { return updatedTime.empty(); }
  std::string GetTimeStamp() const { return updatedTime; }

  int customerSite = -1;
  int createdBy = -1;
  int updatedBy = -1;
  std::string createdTime;
  std::string updatedTime;
  int tag = 0;
  int currentRelease = -1;
  int initialRelease = -1;
};

enum : int {
  kStampOk = 1,
  kStampDatabaseError = -201,
  kStampChanged = -202,
  kStampInRelease = -203,
  kStampReleaseCandidate = -204,
  kStampMustRefresh = -205,
};

int GetTimestamp(const std::string& databases, const std::string& table, const std::string& id, CTimestamp& stamp);
int InsertTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table, const std::string& id,
                    int created, CTimestamp& stamp);
int UpdateTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table, const std::string& id,
                    const CTimestamp& held, CTimestamp& stamp, int force);
int DeleteTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table, const std::string& key,
                    const std::string& keyColumn);
int DeleteMultiTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table,
                         const std::vector<std::string>& keys, const std::string& keyColumn);
int ForceUpdateMultiTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table,
                              const std::vector<std::string>& ids);
// 1 or -205; asks with the Data Security Options dialog for -203 and -204.
int ConfirmDataLock(const std::string& database, const std::string& table, const std::string& id, int code,
                    int allowOverwrite);
// 1 refresh, 0 overwrite, from the Refresh Options dialog.
int TimestampOptions(const std::string& database, const std::string& table, const std::string& id, int allowOverwrite);

// The two stamp dialogs are shown by the windowed layer, which installs a
// presenter; without one the default (Refresh) answers.
struct StampDialog {
  enum Kind { RefreshOptions, DataSecurityOptions };
  enum Choice { Refresh, Overwrite, Closed };
  Kind kind = RefreshOptions;
  std::string caption;
  std::string message;
  // The buttons "&Refresh", "&Overwrite" and "&More Information" and the
  // text beside each.
  std::string refreshText;
  std::string overwriteText;
  std::string moreInformationText;
  bool overwriteOffered = false;
  bool moreInformationOffered = false;
  int helpTopic = 0;  // 0: none
  // Shows who changed the object and when; the dialog stays open.
  std::function<void()> moreInformation;
};
using StampDialogPresenter = std::function<StampDialog::Choice(const StampDialog&)>;
// Installs a presenter and returns the one it replaces (null: the default).
StampDialogPresenter SetStampDialogPresenter(StampDialogPresenter presenter);

// ---------------------------------------------------------------------------
// The configuration database (KIVConfig): logon, users, companies, named
// objects and their grants. All on the global connection; while it is
// closed each returns its failure value without a message.

// The user id when the login exists and the password matches; 0 for a wrong
// password; -1 when not connected, the login is empty or unknown, or on a
// database error. Sets the dialect flag from the driver and, on a match,
// the session's logon values. Passwords are kept only as salted hashes; a
// plain value of an earlier installation is accepted once and replaced.
int Logon(const std::string& login, const std::string& password, std::string& companyName, int* companyId);
// The global connection acts for no user any more: 1, or 0 when the server
// could not be told.
int Logoff();

// A barcode of prefix, nine base-36 digits and a check character, upper case.
int CreateElevenDigitBarcode(int number, const std::string& prefix, std::string& out);

struct UserInfo {
  std::string companyName, login, firstName, lastName, middleName, phone, email, address, notes, barcode;
  long defaultDatabaseId = 0;  // 0: none
};
// The new user id; 0 when the login exists ("User Already Exists") or on a
// failure; -1 when the existence count cannot be read. Passwords here and
// below are stored (hashed) as typed, as the logon checks them.
long AddUser(const std::string& login, const std::string& firstName, const std::string& lastName,
             const std::string& middleName, const std::string& phone, const std::string& email,
             const std::string& address, const std::string& notes, const std::string& password, long companyId);
// An empty password (or one of blanks alone) keeps the stored one.
int ModifyUserInfo(long userId, const std::string& firstName, const std::string& lastName,
                   const std::string& middleName, const std::string& phone, const std::string& email,
                   const std::string& address, const std::string& notes, const std::string& password);
// 0 also when no user has the id.
int ModifyPassword(long userId, const std::string& password);
int RemoveUser(long userId);
// Never gives the password.
int GetUserInfo(long userId, UserInfo& info);

struct CompanyInfo {
  std::string name, address, phone, contactName, contactPhone, customerRepName, customerRepPhone, notes;
};
long AddCompany(const CompanyInfo& company);
int ModifyCompanyInfo(long companyId, const CompanyInfo& company);
// Refuses a company that still has users.
int RemoveCompany(long companyId);
int GetCompanyInfo(long companyId, CompanyInfo& info);

// Object types: 0 system object, 1 customer database, 2 named privilege,
// 3 to 5 kinds of the configuration database's own scripts.
long AddObject(const std::string& name, long type, const std::string& brontelId, const std::string& location,
               const std::string& createdBy, const std::string& version);
int RemoveObject(long objectId);
// 0 when no object has the name, -1 on a database error.
long GetObjectID(const std::string& name);
int AddPrivilege(long userId, long objectId);
// objectId -1 removes every grant of the user.
int RemovePrivilege(long userId, long objectId);
// 1 when the user holds an object of that name; 0 otherwise and while the
// global connection is closed.
int VerifyPrivilege(long userId, const std::string& name);

struct DatabaseInfo {
  long id = 0;
  std::string name, brontelId, location, createdBy, dateCreated, version, notes;
};
int GetDatabaseInfo(long objectId, DatabaseInfo& info);
int UpdateDatabaseInfo(long objectId, const std::string& version, const std::string& notes);
// The first row of the database's tblDbInfo; 1 when read.
int GetDatabaseVersion(const std::string& database, std::string& version);
long GetDefaultDB(long userId);
int SetDefaultDB(int userId, int databaseId);
// Both as decimal texts; anything else fails with 0.
int UpdateDefaultDB(const std::string& userId, const std::string& databaseId);

// Enumerators: the first call fixes the arguments and runs the query, each
// call hands back one row and answers 1, and the call after the last row
// answers 0 (outputs emptied) and ends the enumeration. One enumeration is
// open at a time; starting another ends the one left open.
// userId 0 lists every object of the type.
int GetObjects(long userId, long objectType, std::string& name, long* id);
int GetAllCompanies(std::string& name, long* id);
// The customer databases (types 1 and 4) granted to the user.
int GetDatabases(int userId, std::string& name, long* id);
// Company 1 lists every user but user 1.
int GetUsers(long companyId, std::string& login, std::string& firstName, std::string& lastName, long* id);
int GetUserPrivileges(long userId, long* id, std::string& name);

// ---------------------------------------------------------------------------
// The temporary element table (KivId, Location) of this user session, on a
// connection of its own kept until the next logon.

// 1 with the table's name (the same for the whole session); 0 with the
// empty text after "Failed to Open Temporary Table".
int GetTempTableName(std::string& name);
// The table's connection; 1 when it exists.
int GetTempTableHandles(SQLHENV* henv, SQLHDBC* hdbc);

// ---------------------------------------------------------------------------
// Object groups of the current customer database, each change in one
// transaction on a connection of its own and stamped.

// The new group's id (owner the current user, not shared), or 0.
long CreateGeneGroup(const std::string& name);
long CreatePlateGroup(const std::string& name);
long CreateProbeGroup(const std::string& name);
long CreateKIVGroup(const std::string& name);
// The number of members added; ids 0 and members the database refuses are
// passed over; the group is stamped either way.
int AddGenesToGroup(const long* ids, int count, long groupId);
int AddProbesToGroup(const long* ids, int count, long groupId);
int AddKIVsToGroup(const long* ids, int count, long groupId);

// ---------------------------------------------------------------------------
// Processing attribute values in KIVProduction. Kinds: 1 plate, 2 slide,
// 3 sample, 4 batch; any other kind fails with 0. The attribute is its id
// as decimal text or its name within the state.

// The attribute id when stored (an unknown name is created), else 0.
long SetAttributeValue(long objectId, const std::string& customerId, int kind, long stateId,
                       const std::string& attribute, const std::string& value);
// 1 with the value (empty when there is none); 0 on failure, and with
// "<Connection Not Open>" while the global connection is closed.
int GetAttributeValue(long objectId, const std::string& customerId, int kind, long stateId,
                      const std::string& attribute, std::string& value);
int DeleteAttributeValues(long objectId, const std::string& customerId, int kind, long stateId);
// On a connection of its own; 0 when the name is empty, unknown or on failure.
long GetAttributeID(const std::string& connect, const std::string& name, const short* stateId);

// ---------------------------------------------------------------------------
// Server maintenance on a connection of the caller: 1, or 0 after a box
// with the operation's label. Database and table names must be plain names.

int UseMasterDatabase(SQLHDBC hdbc);
int IssueCheckpoint(SQLHDBC hdbc);
// delay: the server's waitfor form, such as '00:00:05'.
int WaitSQLDelay(const std::string& delay, SQLHDBC hdbc);
int TruncateLog(const std::string& database, const std::string& unused, SQLHDBC hdbc);
int TruncateLogOnChkpt(const std::string& database, const std::string& unused, SQLHDBC hdbc);
// 1 once the statement was sent; 0 when the master database cannot be used.
int ServerShutdown(SQLHDBC hdbc);
int DropTable(const std::string& table, SQLHDBC hdbc);

// ---------------------------------------------------------------------------
// Look-ups. ObjectExists, GetCurDate[Time], GetPathToServer,
// UserIDtoUserName, GetCustObjectBarcodeFromID and GetDefaultLocation open
// a connection of their own with the session's connect string; the
// satellite and identifier look-ups run on the global connection.

// 1 when the table has a row whose column equals value, an SQL literal or
// expression that the caller builds (a text already quoted). A null
// database means the session's.
int ObjectExists(const std::string& table, const std::string& value, const std::string& column,
                 const char* database = nullptr);
// The count of the table's rows that meet the condition (an SQL fragment
// without WHERE) on the caller's connection; -1 on failure.
long RecordCount(shared::CDatabase& db, const std::string& databases, const std::string& table,
                 const std::string& condition);
// The server's date as "MM/DD/YYYY", and with the time (24-hour clock);
// the empty text on failure.
std::string GetCurDate();
std::string GetCurDateTime();
// The location of the server object "arrabelserver"; empty when none.
std::string GetPathToServer();
// "login (first last)"; 0 with the empty text when there is no such user.
int UserIDtoUserName(int userId, std::string& out);
int GetCustObjectBarcodeFromID(const char* database, const std::string& table, const long& id, std::string& out);
// The workstation's location ("Location" of the setup key) and its id
// (-1 when unknown); true when the location query ran.
bool GetDefaultLocation(std::string& name, long* id);
// The database object with the two-character identifier; 1 when found.
int GetDatabaseInfoByBrontelID(const std::string& brontelId, DatabaseInfo& info, short* objectClass);
int GetSatelliteInfo(const std::string& customerId, long satelliteId, std::string& name);

// A text value of a key under the machine (machine set) or user root; 1
// with the value, 0 with the empty text.
int GetKeyValue(const std::string& keyPath, const std::string& valueName, std::string& out, bool machine);
// "ClientPath" of the setup key; 0 after a message, out unchanged.
int GetArrabelDirectory(std::string& out);
// Removes the folder with everything in it, links as links (never what
// they point to); only below the installation's root. 0 when the folder
// cannot be listed (or lies outside), else 1.
int DeleteTree(const std::string& folder);

// ---------------------------------------------------------------------------
// The please-wait window: shown, empty, while the object lives; each text
// replaces the last at once. The windowed layer installs the function that
// shows one and returns its text setter (platform::ui::ShowPleaseWaitWindow),
// which owns the window; without one nothing is shown.

using PleaseWaitFactory = std::function<std::function<void(const std::string&)>()>;
// Installs a factory and returns the one it replaces.
PleaseWaitFactory SetPleaseWaitFactory(PleaseWaitFactory factory);

class CPleaseWait {
 public:
  CPleaseWait();
  ~CPleaseWait();
  CPleaseWait(const CPleaseWait&) = delete;
  CPleaseWait& operator=(const CPleaseWait&) = delete;
  void SetText(const std::string& text);
  const std::string& Text() const { return text_; }
  // Closes the window before the object goes: a failure's box comes up
  // after it, never under it.
  void Close();

 private:
  std::function<void(const std::string&)> setText_;
  std::string text_;
};

// ---------------------------------------------------------------------------
// The database server: configuration values, devices, size, service control

// The server's version text as the driver reports it; its leading number is
// the major version.
int GetDBMSVersion(const std::string& dataSource, const std::string& user, const std::string& password,
                   std::string& version);
// sp_configure of a numeric value, then RECONFIGURE; 1 / 0.
int ConfigureSQLserver(const std::string& option, const std::string& value, SQLHDBC hdbc);
int ReConfigureSQLserver(int unused, SQLHDBC hdbc);
// The option's minimum, maximum, configured and running values; 1 also when
// the option is unknown (the texts then stay empty).
int GetSQLServerConfiguration(const std::string& option, std::string& minimum, std::string& maximum,
                              std::string& configured, std::string& running, int unused, SQLHDBC hdbc);
// The server's share of a machine's memory in bytes, leaving reserveMb to the
// system; -1 when the machine has less than 48 MB.
long long ServerMemoryShare(unsigned long long physicalBytes, long reserveMb);
// The "hash buckets" value for a server of serverMb megabytes.
std::string HashBucketsFor(long serverMb);
long SetSQLServerMemory(const std::string& dataSource, const std::string& user, const std::string& password, int unused,
                        long reserveMb);
int ConfigureSQLServerOptions(const std::string& dataSource, const std::string& user, const std::string& password);
// devices holds 256 numbers.
int GetUsedSQLDevices(const std::string& dataSource, const std::string& user, const std::string& password, int* devices,
                      int* count);
// Writes count + 1 free device numbers into devices.
int GetAvailableSQLDevices(const std::string& dataSource, const std::string& user, const std::string& password,
                           int* devices, int count);
long GetDatabaseSize(const std::string& dataSource, const std::string& user, const std::string& password,
                     const std::string& databaseName);
int ExpandTempDatabase(const std::string& dataSource, const std::string& user, const std::string& password,
                       const std::string& device, const std::string& physicalDirectory, long wantedMb);

// Services of this machine. The database service "MSSQLServer" is the
// installation's private PostgreSQL cluster when one is configured (its
// data folder and PostgreSQL's programs), controlled with pg_ctl; without
// one the server is shared: it is running when the configured data source
// answers, and it is neither started nor stopped from here.
struct ServiceCluster {
  std::string binDir;   // empty: the newest PostgreSQL found
  std::string dataDir;  // empty: no private cluster
};
// Overrides the machine's setting (key "SOFTWARE\Brontel\Arrabel\Services\"
// + service, values "DataDirectory" and "BinDirectory").
void SetServiceCluster(const std::string& service, const ServiceCluster& cluster);
enum ServiceState : int { kServiceStopped = 1, kServiceRunning = 4 };
// A failure shows its message unless messages is false (the installation
// helpers' exports show none); either way the result is 0.
int StartRemoteService(const std::string& machine, const std::string& service, int argc, const char* const* argv,
                       bool messages = true);
int StopRemoteService(const std::string& machine, const std::string& service, bool messages = true);
int WaitForService(const std::string& machine, const std::string& service, int wantedState, bool messages = true);
// The current state of a service (kServiceStopped / kServiceRunning), 0 when
// it is unknown here.
int QueryServiceState(const std::string& machine, const std::string& service);

// ---------------------------------------------------------------------------
// Annotation dictionaries (on the global connection)

// 1 loaded; 0 a database step failed; -1 no file or no description in it.
int BcpIntoTable(const std::string& table, const std::string& path, const std::string& database, int append);
struct BcpAnnotationsArgs {
  std::string directory;  // ends with a path separator
  std::string database;
  int append = 1;
};
// The dictionaries in their load order.
const std::vector<std::string>& AnnotationTables();
int BcpAnnotations(const BcpAnnotationsArgs& args);

// ---------------------------------------------------------------------------
// Customer databases

// Writes the build script "<scriptDir>\<name>_build.sql" and the drop script
// "<scriptDir>\<name>_drop.sql" (CRLF lines); buildScript receives the first.
int CreateScripts(const std::string& databaseName, long dataDevice, long dataPages, long logDevice, long logPages,
                  const std::string& physicalDirectory, const std::string& scriptDirectory, std::string& buildScript,
                  int serverMajorVersion);
// Runs the build script (when given), then the schema script inside the new
// database, on a connection with the given login.
int CreateDatabase(const std::string& dataSource, const std::string& user, const std::string& password,
                   const std::string& databaseName, const std::string& buildScript, const std::string& schemaScript);
// Hands the database to the system's account (owner): its tables, sequences
// and functions belong to the account's owner role ("<owner>_owner"), and
// the account may use its data but not change or drop its definitions.
int SetOwner(const std::string& dataSource, const std::string& user, const std::string& password,
             const std::string& owner, const std::string& databaseName);
struct AttachDatabaseArgs {
  std::string dataSource, user, password, databaseName, firstFile, secondFile;
  int setOwner = 0;
};
int AttachDatabase(const AttachDatabaseArgs& args);
// On the global connection.
int ConfigureSQL7(const std::string& databaseName);
// Runs a script from master on a connection of its own.
int ExecuteSQLScript(const std::string& dataSource, const std::string& user, const std::string& password,
                     const std::string& scriptPath);

// The folder of the system's own schema scripts: the setting
// ARRABEL_SCHEMA_DIR, else the schema folder this build came from. Scripts are
// run from here, never from a share that others can write.
std::string SchemaDirectory();
// S: two backslashes and this computer's name.
std::string ServerLocation();
// The computer name, at most 15 characters; 1.
int GetWorkstation(std::string& name);

// The customer data directory of a database below the share of S.
std::string CustomerDirectory(const std::string& serverLocation, const std::string& databaseName);
enum class CustomerDirectoryOutcome { Made, ShareUnreachable, Exists };
// "" when the share "Arrabel" of S is there; otherwise the failure's text,
// which names the folder looked for as this machine has it.
std::string UnreachableShareText(const std::string& serverLocation);
// Makes the directory with its nine subdirectories.
CustomerDirectoryOutcome MakeCustomerDirectory(const std::string& serverLocation, const std::string& databaseName,
                                               std::string& directory);
// Deletes a customer data directory; refuses (0) one that is not the
// directory of that database under the data root.
int DeleteCustomerDirectory(const std::string& serverLocation, const std::string& databaseName,
                            const std::string& directory);

// What the creation of a customer database works from (the values of the
// "Create Customer Database" dialog).
struct CustomerDatabaseValues {
  std::string name;
  std::string identifier;
  long dataMb = 100;
  long logMb = 25;
  std::string adminUser;
  std::string adminPassword;
  std::string serverLocation;  // S
  std::string dataPath;        // D
};
// Steps of the creation up to the database with its owner: version, two
// devices, the directory, the scripts, the database from the customer
// template and its owner. -1 when it failed before anything was made, 0
// when it failed later (the database and directory are removed again), 1.
// directory receives C.
int BuildCustomerDatabase(const CustomerDatabaseValues& values, std::string& directory);
// Runs the drop script of a database with the given login, then deletes its
// directory; 0 when the script failed (nothing else changes).
int DropCustomerDatabaseFiles(const std::string& dataSource, const std::string& user, const std::string& password,
                              const std::string& serverLocation, const std::string& databaseName,
                              const std::string& directory);
// The OK checks of the create and edit dialogs on an identifier (upper-cased
// in place): "" when accepted, else the text to show. minimum is 3 for the
// create dialog and 9 for the edit dialog.
std::string CheckDatabaseIdentifier(std::string& identifier, int minimum);

// ---------------------------------------------------------------------------
// Database identifier change

// Rewrites the identifier in the configuration, production and statistics
// databases in one transaction on the global connection; 1 / 0.
int RenameDatabaseIdentifier(const std::string& oldIdentifier, const std::string& newIdentifier);

// ---------------------------------------------------------------------------
// Customer databases on behalf of the user, and the server installation

// The server administrator login with which a database is dropped without
// asking, and with which the dialogs start: a setting of the installation,
// read from the file "server-administrator" below ARRABEL_ROOT (first line
// the login, second the password; private to its owner) unless set here.
void SetServerAdministrator(const std::string& user, const std::string& password);
void GetServerAdministrator(std::string& user, std::string& password);

// The modal dialogs "Create Customer Database", "Delete Customer Database"
// and "Edit Customer Database" are shown by the windowed layer, which
// installs a presenter; without one every dialog answers Cancel.
struct CustomerDatabaseDialog {
  enum Kind { Create, Delete, Edit };
  Kind kind = Create;
  int templateId = 129;        // 129, 139, 182
  std::string name;            // 1000
  std::string identifier;      // 1003: the current one in Delete and Edit
  std::string newIdentifier;   // 1004 (Edit)
  std::string dataMb = "100";  // 1001 (Create)
  std::string logMb = "25";    // 1002 (Create)
  std::string adminUser;       // 1025
  std::string adminPassword;   // 1026
  std::string serverLocation;  // 1027 (Create)
  std::string dataPath;        // 1019: D in Create, C in Delete
  // The OK checks: shows the first failing text with Warning and answers
  // false (the dialog stays open), else true.
  std::function<bool(CustomerDatabaseDialog&)> validate;
};
// true: closed with OK.
using CustomerDialogPresenter = std::function<bool(CustomerDatabaseDialog&)>;
CustomerDialogPresenter SetCustomerDialogPresenter(CustomerDialogPresenter presenter);
// The log size that editing the data size proposes: a quarter, at least 2.
long ProposedLogSize(long dataMb);

long CreateCustomerDatabase();
int DropCustomerDatabase(long objectId);
int DropCustomerDatabaseSilently(long objectId);
long CreateDemonstrationDatabase(const std::string& name, const std::string& identifier, long dataMb, long logMb,
                                 const std::string& dataSource, const std::string& adminUser,
                                 const std::string& adminPassword);
int AddConfigDatabase(const std::string& dataSource, const std::string& user, const std::string& password,
                      const std::string& databaseName, const std::string& schemaBaseName, long dataMb,
                      const std::string& version);
int EditCustomerDatabase(long objectId);

// Installation. P is the installation directory; its share "Arrabel" is
// recorded in the registry (the Lanman key the share readers look at, and
// the path root that maps "\\<computer>\Arrabel" to P).
int CreateShare(const std::string& directory, const std::string& shareName);
int InstallArrabelDatabases(const std::string& dataSource, const std::string& adminUser,
                            const std::string& adminPassword, const std::string& installDirectory,
                            const std::string& annotationDirectory, long productionMb, long sequenceMb, long configMb,
                            long annotationMb, long statisticsMb);
int InstallArrabel(const std::string& dataSource, const std::string& adminUser, const std::string& adminPassword,
                   const std::string& installDirectory, const std::string& annotationDirectory, long productionMb,
                   long sequenceMb, int installationType);
// The named privilege objects of an installation type, in creation order.
std::vector<std::string> PrivilegeObjectsFor(int installationType);
int UpgradeUserPrivileges(int installationType);
int StartServices();

}  // namespace ledgerin
