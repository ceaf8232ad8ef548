// AccountStaff.cpp -- requests staff act on (user search is in AccountData): bans, unbans, status
// changes and the self-ban; support tickets, filed by players and answered by staff.
#include "net/AsciiCase.h"
#include "services/accounts/AccountReplies.h"
#include "services/accounts/AccountService.h"
#include "services/accounts/Crypto.h"

namespace orva::accounts {

using namespace reply;

// Handles bans, unbans, status changes and support tickets. Both requests first check the hash
// over the name field, then establish who is acting: staff and self-bans by acting name and
// password, a player's own tickets by session. Only then do they open a transaction, write, commit
// and build the reply. actingStaff hands even an empty or unknown name to checkPassword, so that
// the limits and the dummy hash apply there too. It fills `acting` only when it returns nullopt;
// otherwise callers must return its reply.
std::optional<ServiceReply> AccountService::actingStaff(const ServiceRequest& r, Account& acting) {
    const std::string& name = r.form.get(kActingNameField);
    auto a = name.empty() ? std::nullopt : findByName(name);
    if (auto refused = checkPassword(a, name, r.form.get(kActingPasswordField), r.remoteAddress,
                                     "staff sign-in refused")) {
        // A refusal that arrives with status 200 becomes 403 here; any other error status passes
        // through unchanged.
        if (refused->status == 200) refused->status = 403;
        refused->outcome = "staff-refused";
        return refused;
    }
    // No refusal means the password matched, so `a` holds an account. An inactive moderator is
    // still turned away, with the same text as for a wrong password.
    if ((a->status != Admin && a->status != Moderator) || !a->active)
        return Refuse(403, "staff sign-in refused", "staff-refused");
    acting = *a;
    return std::nullopt;
}

ServiceReply AccountService::ban(const ServiceRequest& r) {
    const Form& f = r.form;
    const std::string &type = f.get(fld::Type), &name = f.get(fld::Name);
    if (!hashMatches(name, f.get(fld::Hash))) return BadHash();
    std::optional<int64_t> newStatus;
    bool isBan = Is(type, proto::BanType::Ban), isUnban = Is(type, proto::BanType::Unban),
         isStatus = Is(type, proto::BanType::StatusChange);
    // newStatus is filled only for a status change. For a ban or unban it stays empty, and an
    // empty optional never equals Admin, so the administrator check below then depends on the
    // target alone.
    if (isStatus && !(newStatus = StatusValue(f.get(fld::Status)))) return BadField("status");
    if (!isBan && !isUnban && !isStatus) return BadField("type");

    // The acting account is checked before the target is looked up, so nobody but staff learns
    // whether a name exists.
    Account acting;
    // An account may ban itself with its own password, without being staff. The names must match
    // exactly: "ann" banning "ann" is a self-ban, while "Ann" banning "ann" goes through
    // actingStaff.
    bool selfBan = isBan && !name.empty() && f.get(kActingNameField) == name;
    if (selfBan) {
        auto self = findByName(name);
        if (auto refused =
                checkPassword(self, name, f.get(kActingPasswordField), r.remoteAddress, "sign-in refused")) {
            if (refused->status == 200) refused->status = 403;
            refused->outcome = "staff-refused";
            return *refused;
        }
        acting = *self;
    } else if (auto refused = actingStaff(r, acting)) {
        return *refused;
    }
    auto target = selfBan ? std::optional<Account>(acting) : findByName(name);
    if (!target) return Answer("User not found", "no-user");
    // Moderators moderate players; only an administrator may act on or create an administrator.
    bool touchesAdmin = target->status == Admin || newStatus == Admin;
    // This stops a moderator from banning an administrator as well as from raising a player to
    // Admin. An administrator's self-ban is let through.
    if (!selfBan && touchesAdmin && acting.status != Admin)
        return Refuse(403, "only an administrator may do that", "staff-refused");

    // The early returns below skip Commit, so the transaction's destructor rolls back.
    auto tx = store_->Begin();
    ServiceReply done;
    if (isBan) {
        const std::string &reason = f.get(fld::Reason), &ip = f.get(fld::BannedIp);
        if (!CleanText(reason, kMaxShortTextBytes)) return BadField("reason");
        if (!CleanText(ip, 64)) return BadField("myIP");
        // "banned by" is the acting account, whatever the form's "mBy" says.
        tx->SetStatus(target->id, Banned);
        // NewBan is filled by position, and four of its fields in a row are strings: reordering
        // them in the struct would still compile but store values in the wrong place.
        tx->AddBan({target->id, target->loginName, reason, ip, acting.loginName, acting.id, Now()});
        done = Answer(mark::Success, selfBan ? "self-ban" : "success");
        done.audit = "ban of " + target->loginName + (selfBan ? " by itself" : "");
    } else if (isUnban) {
        tx->RemoveBans(target->loginName);
        // Only a Banned status is reset, so unbanning a moderator who is not banned leaves the
        // rank alone.
        tx->ChangeStatusFrom(target->id, Banned, NormalUser);
        done = Answer(mark::Success, "success");
        done.audit = "unban of " + target->loginName;
    } else {
        tx->SetStatus(target->id, *newStatus);
        done = Answer(mark::StatusUpdated, "update");
        done.audit = "status of " + target->loginName + " set to " + N(*newStatus);
    }
    tx->Commit();
    // Bumped after the commit, so that rows rendered for the new version can already include this
    // change.
    rankingChanged();
    done.audit = acting.loginName + " (id " + N(acting.id) + "): " + done.audit;
    return done;
}

// List and Reply need staff credentials in the form; the remaining types rely on the session
// cookie's account.
ServiceReply AccountService::support(const ServiceRequest& r) {
    const Form& f = r.form;
    const std::string &type = f.get(fld::Type), &name = f.get(fld::Name);
    if (!hashMatches(name, f.get(fld::Hash))) return BadHash();
    if (Is(type, proto::SupportType::List) || Is(type, proto::SupportType::Reply)) {
        Account staff;
        if (auto refused = actingStaff(r, staff)) return *refused;
        auto tx = store_->Begin();
        if (Is(type, proto::SupportType::List)) {
            auto tickets = tx->OpenTickets();
            tx->Commit();
            ServiceReply list = Answer(proto::FormatTicketList(tickets), "ok");
            list.audit = staff.loginName + " (id " + N(staff.id) + "): ticket list";
            return list;
        }
        auto id = Counter(f.get(fld::Id), INT64_MAX / 2);
        const std::string& reply = f.get(fld::Reply);
        // This tests whether Counter gave a value at all, not whether the id is zero.
        if (!id) return BadField("id");
        if (!CleanText(reply, kMaxLongTextBytes, false)) return BadField("reply");
        if (!tx->ReplyToTicket(*id, reply)) return Answer("ticket not found", "no-ticket");
        tx->Commit();
        ServiceReply done = Answer(mark::Success, "success");
        done.audit = staff.loginName + " (id " + N(staff.id) + "): reply to ticket " + N(*id);
        return done;
    }
    // A player's own tickets belong to the signed-in account; the nick only has to be its own.
    auto account = sessionAccount(r.sessionToken);
    auto a = account ? findById(*account) : std::nullopt;
    // A missing session, a vanished account and a nick that is not the account's own all get the
    // same answer.
    if (!a || a->nick != name) return NoSession();
    // A banned player can still read the state of a ticket but cannot submit or close one.
    if (a->status == Banned && !Is(type, proto::SupportType::Check)) return BannedAccount();
    auto tx = store_->Begin();
    if (Is(type, proto::SupportType::Submit)) {
        const std::string &title = f.get(fld::Title), &content = f.get(fld::Content);
        if (!CleanText(title, kMaxShortTextBytes, false)) return BadField("title");
        if (!CleanText(content, kMaxLongTextBytes, false)) return BadField("content");
        tx->AddTicket(a->id, name, title, content, Now());
        tx->Commit();
        return Answer(mark::Success, "success");
    }
    if (Is(type, proto::SupportType::Check)) {
        auto open = tx->OpenTicketOf(a->id);
        tx->Commit();
        if (!open) return Answer("no open ticket", "no-ticket");
        return Answer(proto::FormatTicketCheck(*open), "ok");
    }
    if (Is(type, proto::SupportType::Close)) {
        auto id = Counter(f.get(fld::Id), INT64_MAX / 2);
        if (!id) return BadField("id");
        // The account id goes along with the ticket id, so a player cannot close somebody else's
        // ticket by guessing its number.
        if (!tx->CloseTicket(*id, a->id)) return Answer("ticket not found", "no-ticket");
        tx->Commit();
        return Answer(mark::Success, "success");
    }
    return BadField("type");
}

}  // namespace orva::accounts
