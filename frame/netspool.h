// The local message service that stands in for a network workstation shell: the
// running copies of the program on a machine meet in a spool directory, each holds
// a connection number, and they leave short messages in each other's mailboxes.
//
// Layout of the spool directory:
//   conn.NNN             the record of connection NNN (001..250): "pid token"; the
//                        holder keeps it open under an exclusive flock for as long
//                        as it runs, so an unlocked record is stale
//   conn.NNN.TOKEN       the same record under a second name, used when conn.NNN is
//                        a stale record of another user (only its owner may remove
//                        it from the sticky spool)
//   box.TOKEN/           the mailbox of the connection whose record holds TOKEN (a
//                        random 64-bit number), made by its holder, mode 1733:
//                        others may drop files in it, but neither list it nor
//                        remove what they did not write
//   box.TOKEN/*.msg      one message: "OGNET1", the sender's connection and token,
//                        then the text (at most MaxNetText bytes); written under a
//                        name beginning with "." and renamed when complete
//   .claim.TOKEN         a record being made (locked by its maker until it is
//                        linked to a number), or a fresh record replacing the own one
//   .gone.TOKEN/         a mailbox given up that could not be removed (another user
//                        left a filled folder in it); no sender looks for it
//
// Rules the service keeps (the sender is the service's word, never the text's):
// - The sender of a message is the owner of its file (the kernel's word) together
//   with the connection named in it, believed only when that connection's record is
//   live, carries the same token and belongs to the same user. Otherwise the
//   message still names its user (from the file owner) but no connection. The
//   token names a mailbox and grants nothing: knowing it, another user can neither
//   read nor remove the mailbox, nor pass off a message as the holder's.
// - A copy reads and removes only the messages of its own mailbox. Between users the
//   file modes enforce this; copies of one user are kept apart by this interface
//   (the operating system does not separate processes of one user).
// - A copy reclaims only stale records of its own user, and removes a mailbox only
//   when it owns it: a record another user wrote, naming any mailbox, is left alone.
// - Numbers are handed out under a lock on the spool directory (waited for at most
//   two seconds), so that a number held under its second name is not taken twice.
// - A user holds at most 32 numbers against others: when every number is held, a
//   copy of another user takes over one of a user who holds more, under a second
//   name, and that record is the one the number leads to.
// - A poll looks at a bounded number of mailbox entries, throwing junk away as it
//   goes; a look through the spool reads a bounded number of entries. Entries that
//   cannot be thrown away (another user's filled folders, files left half-written)
//   are not counted against that bound; when too many of them pile up the mailbox
//   is moved aside, a fresh one is made under a new token and the waiting messages
//   go with it.
// - A joining copy removes what copies of its own user left behind when they were
//   killed (records, claims and mailboxes whose process has gone); nothing of
//   another user is touched.
// - Every file is made with exclusive create, every open refuses symbolic links,
//   a message file must be a plain file with one link and at most MaxNetFile bytes;
//   anything else in a mailbox is thrown away unread.
// - The spool directory must be a real directory that we may write, owned by the
//   user or by root; one that others may write too must have the sticky bit. The
//   default is private to the user: /tmp/optigrad-net-<uid>, mode 700, made when
//   missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int MaxNetConnection = 250;
constexpr std::size_t MaxNetText = 80;   // longest text a message carries
constexpr std::size_t MaxNetFile = 512;  // longest message file that is read
constexpr std::size_t MaxNetUserName = 48;

// Completion codes of the service (as a shell reports them).
constexpr int NetOk = 0;
constexpr int NetNoSuchConnection = 0xFD;  // not held by a running copy
constexpr int NetFailed = 0xFF;            // the message could not be stored

// A message taken from the own mailbox.
struct NetMessage {
    std::string text;        // code page 866, at most MaxNetText bytes
    int senderConn = 0;      // the sender's connection, 0 when it cannot be believed
    std::string senderUser;  // user who wrote the file ("" only when unknown)
    unsigned senderUid = 0;  // that user's id
    // Further messages of the same user seen waiting behind this one in the same
    // look into the mailbox (a flood shows itself here).
    std::size_t moreFromSender = 0;
};

// Why joining a spool failed.
enum class NetJoinFailure {
    None,
    NoFolder,            // cannot be made or opened
    NotAFolder,          // the name is something else than a directory
    NotPrivate,          // the default folder is another user's or open to others
    OpenWithoutSticky,   // others may write it and it has no sticky bit
    OwnedByAnotherUser,  // an ordinary user other than this one owns it
    NoMailbox,           // the record or the mailbox cannot be made in it
    NoFreeNumber,        // every number is held by a running copy
};

class NetSpool {
  public:
    NetSpool() = default;
    NetSpool(const NetSpool&) = delete;
    NetSpool& operator=(const NetSpool&) = delete;
    ~NetSpool();

    // The default spool directory of this user.
    static std::string DefaultDir();
    // The directory the environment names: OPTIGRAD_NET=DIR, "off" (any case) for
    // none (returns ""), unset or empty for DefaultDir().
    static std::string DirFromEnvironment();

    // Joins the spool in dir (host path), made with mode 700 when missing: checks
    // the directory, claims the lowest free connection (reclaiming stale records)
    // and makes the mailbox. False, and closed, when any of that fails.
    bool Open(const std::string& dir);
    // Gives the connection back: the mailbox with what is left in it and the
    // record are removed. Safe to call when closed.
    void Close();
    bool IsOpen() const { return conn_ != 0; }
    int Connection() const { return conn_; }

    // The user holding connection conn (cut to MaxNetUserName), "" when the number
    // is not held by a running copy.
    std::string UserOf(int conn) const;
    // The connections held by running copies, in ascending order, with their users:
    // one look through the spool.
    std::vector<std::pair<int, std::string>> Users() const;
    // Leaves text (cut to MaxNetText) in the mailbox of connection conn: NetOk,
    // NetNoSuchConnection or NetFailed.
    int Send(int conn, std::string_view text) const;
    // The same, sent in the name of another live connection of this user (a running
    // copy of the program, where the answer should go); NetNoSuchConnection when
    // from is not such a connection.
    int SendAs(int from, int conn, std::string_view text) const;
    // The lowest live connection of this user other than the own one; 0 for none.
    int OtherOwnConnection() const;
    // Takes the oldest message of the own mailbox out of it; false when there is
    // none. Files that break the rules above are removed on the way.
    bool Receive(NetMessage& msg);
    // Takes every waiting message whose file belongs to uid out of the own mailbox
    // (in bounded steps) and returns how many there were; those for which keep(text)
    // holds are handed back in `kept` instead, oldest first, and not counted.
    std::size_t DropFrom(unsigned uid, bool (*keep)(const std::string& text),
                         std::vector<NetMessage>& kept);

    // Why the last Open failed (None after a join), and the owner of the folder.
    NetJoinFailure Failure() const { return failure_; }
    unsigned FolderOwner() const { return folderOwner_; }
    // The users holding numbers when none was free (NoFreeNumber), most first.
    const std::vector<std::string>& NumberHolders() const { return holders_; }
    // The token naming the own mailbox (it changes when the mailbox is renewed).
    const std::string& Token() const { return token_; }

  private:
    void ClaimNumber(const std::string& claim);
    void ClaimOverShare(const std::string& claim);
    void RenewBox();
    int SendWith(int from, const std::string& token, int conn, std::string_view text) const;

    int dirFd_ = -1;
    int recordFd_ = -1;
    int conn_ = 0;
    std::string token_;
    std::string boxName_;
    std::string recordName_;  // the name the own record is linked under
    NetJoinFailure failure_ = NetJoinFailure::None;
    unsigned folderOwner_ = 0;
    std::vector<std::string> holders_;
};

// Why the spool could not be joined (NetSpool::Failure), in code page 866 words
// for the log and the console.
std::string NetJoinFailureText(const NetSpool& spool);

// The login name of a user id: its password entry name in code page 866, or the id
// in decimal when it has none.
std::string NetUserName(unsigned uid);
