#!/usr/bin/env python3
"""Writes content/scenes/Login.json (build index 0) and the DataBase template.

The login screen uses the lobby's layout rules (1280x720 reference canvas, touch targets at least 64
units tall) and its widget helpers. One panel is shown at a time; the indexes are the ones vg_LoginPro
changes to. Run it after changing the layout: python3 content/tools/make_login.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_main_menu import at, button, call, image, input_field, obj, rect, stretch, text, toggle, write  # noqa: E402

LOGIN = {"$ref": "login"}
BAN = {"$ref": "banSystem"}


def c(method, argument=None, dynamic=False, target=LOGIN):
    return call(method, argument, dynamic, target)


def panel(name, title, children, id):
    kids = [text("Title", title, at(0, -50, 900, 60, (0.5, 1)), 34)] + children
    return image(name, at(0, 20, 900, 560), "101820E8", id=id, active=False, children=kids)


def field(name, placeholder, y, id, password=False, limit=0):
    return input_field(name, placeholder, at(0, y, 640, 64), id, password=password, limit=limit)


def support_window():
    """The player's support window: hidden past the right edge, slid in by the SUPPORT button."""
    sup = {"$ref": "supportWindow"}

    def s(method):
        return call(method, None, False, sup)

    title = input_field("TicketTitleInput", "Title", at(0, 160, 420, 56), "ticketTitle", limit=48)
    content = input_field("TicketContentInput", "Your message (14 characters or more)", at(0, 85, 420, 80),
                          "ticketContent", limit=400)
    for f in (title, content):
        f["components"][1]["fields"]["onValueChanged"] = [s("CheckTexts")]
    reply = image("TicketReplyWindow", at(0, -110, 420, 230), "0E141CFF", id="ticketReplyWindow", active=False,
                  children=[
                      text("TicketMessageText", "", at(0, 70, 400, 80), 20, "UpperLeft", id="ticketMessage"),
                      text("TicketReplyText", "", at(0, -10, 400, 70), 20, "UpperLeft", id="ticketReply",
                           color="FFD54FFF"),
                      button("TicketCloseButton", "CLOSE TICKET", at(0, -80, 260, 56), [s("CloseTicket")],
                             id="ticketClose")])
    block = image("SupportLoginBlock", stretch(), "101820F8", id="supportBlock", children=[
        text("Message", "SIGN IN TO WRITE TO THE STAFF", at(0, 0, 400, 120), 24)])
    loading = image("SupportLoading", at(0, 0, 300, 90), "000000C0", id="supportLoading", active=False,
                    children=[text("Message", "PLEASE WAIT...", stretch(), 24)])
    win = image("SupportWindow", rect((1, 0.5), (1, 0.5), (460, 500), (460, -20), (1, 0.5)), "182430F0",
                id="supportWindow", children=[
                    text("Title", "SUPPORT", at(0, 220, 420, 50), 30),
                    title, content,
                    button("TicketSendButton", "SEND", at(0, 15, 260, 56), [s("Send")], id="ticketSend",
                           color="2E7D32FF"),
                    reply, block, loading])
    win["components"].append({"type": "vg_UserSupport", "fields": {
        "WindowSize": 460, "ShowSpeed": 200,
        "LoginBlock": {"$ref": "supportBlock"}, "ReplyWindow": {"$ref": "ticketReplyWindow"},
        "TitleInput": {"$ref": "ticketTitle"}, "ContentInput": {"$ref": "ticketContent"},
        "SummitButton": {"$ref": "ticketSend", "component": "Button"},
        "CloseButton": {"$ref": "ticketClose", "component": "Button"},
        "MessageText": {"$ref": "ticketMessage"}, "ReplyText": {"$ref": "ticketReply"},
        "Loading": {"$ref": "supportLoading"},
        "WindowTransform": {"$ref": "supportWindow", "component": "RectTransform"},
        "LoginPro": {"$ref": "login", "component": "vg_LoginPro"}}})
    show = button("SupportButton", "SUPPORT", rect((1, 1), (1, 1), (200, 56), (-110, -100)), [s("Show")])
    return win, show


def login_scene():
    sign_in = panel("SignInPanel", "SIGN IN", [
        field("UserNameInput", "Login name", 110, "signInUser", limit=24),
        field("PasswordInput", "Password", 30, "signInPass", password=True, limit=64),
        toggle("RememberToggle", "REMEMBER ME", at(-160, -45, 320, 56), "SetRemember", "rememberToggle"),
        button("SignInButton", "SIGN IN", at(160, -45, 300, 64),
               [c("SignIn", target={"$ref": "panel0"})], color="2E7D32FF"),
        button("CreateAccountButton", "CREATE ACCOUNT", at(-160, -125, 300, 64), [c("ChangePanel", 1)]),
        button("ForgotButton", "FORGOT PASSWORD", at(160, -125, 300, 64), [c("ChangePanel", 8)]),
        button("GuestButton", "PLAY AS GUEST", at(0, -205, 400, 64), [c("PlayAsGuest")], id="guestButton"),
    ], "panel0")
    # The remember toggle only records its state; the sign-in reads it.
    sign_in["children"][3]["components"][1]["fields"]["onValueChanged"] = []
    sign_in["components"].append({"type": "vg_SignIn", "fields": {
        "UserNameInput": {"$ref": "signInUser"}, "PasswordInput": {"$ref": "signInPass"},
        "RememberToggle": {"$ref": "rememberToggle"}, "Login": {"$ref": "login", "component": "vg_LoginPro"}}})

    sign_up = panel("SignUpPanel", "CREATE ACCOUNT", [
        field("SignUpUserInput", "Login name", 150, "signUpUser", limit=15),
        field("SignUpNickInput", "Nick name", 80, "signUpNick", limit=15),
        field("SignUpEmailInput", "E-mail", 10, "signUpEmail", limit=64),
        field("SignUpPasswordInput", "Password", -60, "signUpPass", password=True, limit=64),
        field("SignUpRePasswordInput", "Repeat password", -130, "signUpRePass", password=True, limit=64),
        button("RegisterButton", "REGISTER", at(160, -210, 300, 64),
               [c("SignUp", target={"$ref": "panel1"})], color="2E7D32FF"),
        button("SignUpBack", "BACK", at(-160, -210, 300, 64), [c("ChangePanel", 0)]),
    ], "panel1")
    sign_up["components"].append({"type": "vg_SignUp", "fields": {
        "UserNameInput": {"$ref": "signUpUser"}, "NickNameInput": {"$ref": "signUpNick"},
        "EmailInput": {"$ref": "signUpEmail"}, "PasswordInput": {"$ref": "signUpPass"},
        "RePasswordInput": {"$ref": "signUpRePass"}, "Login": {"$ref": "login", "component": "vg_LoginPro"}}})

    not_active = panel("NotActivePanel", "ACCOUNT NOT ACTIVE", [
        text("Message", "Open the link in the mail we sent you to activate the account, then sign in.",
             at(0, 40, 800, 160), 26),
        button("NotActiveBack", "BACK", at(0, -180, 300, 64), [c("ChangePanel", 0)]),
    ], "panel2")

    def stat(name, caption, y, id):
        return obj(name + "Row", at(0, y, 600, 44), [], [
            text("Caption", caption, rect((0, 0), (0.5, 1)), 24, "MiddleLeft"),
            text(name, "", rect((0.5, 0), (1, 1)), 24, "MiddleRight", id=id)])

    signed_in = panel("SignedInPanel", "WELCOME", [
        text("LoginSuccessText", "", at(0, 150, 800, 50), 30, id="loginSuccessText"),
        stat("KillsValue", "KILLS", 95, "statKills"),
        stat("DeathsValue", "DEATHS", 50, "statDeaths"),
        stat("ScoreValue", "SCORE", 5, "statScore"),
        stat("PlayTimeValue", "PLAY TIME", -40, "statPlayTime"),
        stat("CoinsValue", "COINS", -85, "statCoins"),
        text("ClanNameText", "", at(0, -120, 600, 30), 20, id="clanNameText"),
        button("ContinueButton", "PLAY", at(-220, -200, 260, 64), [c("Continue")], color="2E7D32FF"),
        button("ChangePasswordButton", "PASSWORD", at(60, -200, 260, 64),
               [c("Open", target={"$ref": "panel5"})]),
        button("AdminPanelButton", "ADMIN", at(300, -200, 180, 64), [c("LoadAdminPanel")], id="adminButton"),
        button("RankingButton", "RANKING", at(300, 150, 200, 56), [c("ChangePanel", 9)]),
        button("ProfileButton", "PROFILE", at(300, 85, 200, 56), [c("ChangePanel", 10)]),
    ], "panel3")

    registered = panel("RegisteredPanel", "ACCOUNT CREATED", [
        text("Message", "Your account is ready. Sign in with your login name and password.",
             at(0, 40, 800, 160), 26),
        button("RegisteredSignIn", "SIGN IN", at(0, -180, 300, 64), [c("ChangePanel", 0)], color="2E7D32FF"),
    ], "panel4")

    change = panel("ChangePasswordPanel", "CHANGE PASSWORD", [
        field("CurrentPassInput", "Current password", 110, "changeCurrent", password=True, limit=64),
        field("NewPassInput", "New password", 30, "changeNew", password=True, limit=64),
        field("ReNewPassInput", "Repeat new password", -50, "changeReNew", password=True, limit=64),
        button("ChangeConfirm", "CHANGE", at(160, -160, 300, 64),
               [c("ResetPassword", target={"$ref": "panel5"})], color="2E7D32FF"),
        button("ChangeBack", "BACK", at(-160, -160, 300, 64), [c("ChangePanel", 3)]),
    ], "panel5")
    change["components"].append({"type": "vg_ChangePassword", "fields": {
        "CurrentPassInput": {"$ref": "changeCurrent"}, "NewPassInput": {"$ref": "changeNew"},
        "ReNewPassInput": {"$ref": "changeReNew"}, "Login": {"$ref": "login", "component": "vg_LoginPro"}}})

    lost = panel("LostUserPanel", "PLEASE TRY AGAIN", [
        text("Message", "The login name was lost. Ask for a new reset key.", at(0, 40, 800, 160), 26),
        button("LostUserRetry", "NEW KEY", at(0, -180, 300, 64), [c("ChangePanel", 8)]),
    ], "panel6")

    reset_key = panel("ResetKeyPanel", "NEW PASSWORD", [
        field("KeyInput", "Reset key from the mail", 110, "resetKey", limit=32),
        field("ResetNewPassInput", "New password", 30, "resetNew", password=True, limit=64),
        field("ResetReNewPassInput", "Repeat new password", -50, "resetReNew", password=True, limit=64),
        button("ResetConfirm", "RESET", at(160, -160, 300, 64),
               [c("ChangePassword", target={"$ref": "panel8"})], color="2E7D32FF"),
        button("ResetBack", "BACK", at(-160, -160, 300, 64), [c("ChangePanel", 0)]),
    ], "panel7")

    reset_request = panel("ResetRequestPanel", "FORGOT PASSWORD", [
        field("ResetUserInput", "Login name", 110, "resetUser", limit=24),
        field("ResetEmailInput", "E-mail", 30, "resetEmail", limit=64),
        button("SendKeyButton", "SEND KEY", at(160, -80, 300, 64),
               [c("SendEmail", target={"$ref": "panel8"})], color="2E7D32FF"),
        button("ResetRequestBack", "BACK", at(-160, -80, 300, 64), [c("ChangePanel", 0)]),
    ], "panel8")
    reset_request["components"].append({"type": "vg_ResetPassword", "fields": {
        "UsernameInput": {"$ref": "resetUser"}, "EmailInput": {"$ref": "resetEmail"},
        "KeyInput": {"$ref": "resetKey"}, "NewPassInput": {"$ref": "resetNew"},
        "ReNewPassInput": {"$ref": "resetReNew"}, "Login": {"$ref": "login", "component": "vg_LoginPro"}}})

    header = obj("RankingHeader", at(0, 190, 840, 36), [], [
        text("Rank", "#", rect((0, 0), (0.08, 1)), 20), text("Name", "NAME", rect((0.1, 0), (0.55, 1)), 20, "MiddleLeft"),
        text("Score", "SCORE", rect((0.55, 0), (0.7, 1)), 20), text("Kills", "KILLS", rect((0.7, 0), (0.85, 1)), 20),
        text("Deaths", "DEATHS", rect((0.85, 0), (1, 1)), 20)])
    ranking = panel("RankingPanel", "RANKING", [
        header,
        obj("RankingList", at(0, -10, 840, 360),
            [{"type": "Image", "fields": {"color": "00000060"}}, {"type": "RectMask2D"},
             {"type": "ScrollRect", "fields": {"content": {"$ref": "rankingRows"}, "vertical": True}}],
            [obj("RankingRows", rect((0, 1), (1, 1), (0, 0), (0, 0), (0.5, 1)),
                 [{"type": "VerticalLayoutGroup", "fields": {"spacing": 4, "childControlWidth": True}},
                  {"type": "ContentSizeFitter", "fields": {"verticalFit": "PreferredSize"}}], id="rankingRows")]),
        button("RankingRefresh", "REFRESH", at(160, -230, 260, 60), [c("Refresh", target={"$ref": "panel9"})]),
        button("RankingBack", "BACK", at(-160, -230, 260, 60), [c("ChangePanel", 3)]),
    ], "panel9")
    ranking["components"].append({"type": "vg_RankingPro", "fields": {
        "Top": 100, "RankingUITemplate": {"$template": "RankingRow"}, "RankingPanel": {"$ref": "rankingRows"}}})

    prof = {"$ref": "panel10"}
    profile = panel("ProfilePanel", "PROFILE", [
        text("ProfileNameText", "", at(0, 200, 800, 44), 30, id="profileName"),
        text("ProfileScore", "", at(-240, 160, 200, 30), 22, id="profileScore"),
        text("ProfileKills", "", at(-40, 160, 200, 30), 22, id="profileKills"),
        text("ProfileDeaths", "", at(160, 160, 200, 30), 22, id="profileDeaths"),
        text("ProfileCoins", "", at(330, 160, 140, 30), 22, id="profileCoins", color="FFD54FFF"),
        field("NewNickInput", "New nick name", 100, "profileNick", limit=15),
        field("CurrentPassNick", "Password", 35, "profileNickPass", password=True, limit=64),
        button("ChangeNickButton", "CHANGE NICK", at(0, -25, 320, 52), [c("ChangeName", target=prof)], id="profileNickButton"),
        field("CurrentPassInput", "Current password", -85, "profileCurrent", password=True, limit=64),
        input_field("ProfileNewPassInput", "New password", at(-165, -150, 310, 56), "profileNew", password=True, limit=64),
        input_field("ProfileRePassInput", "Repeat", at(165, -150, 310, 56), "profileReNew", password=True, limit=64),
        button("ChangePassButton", "CHANGE PASSWORD", at(160, -220, 300, 52), [c("ChangePass", target=prof)]),
        button("ProfileBack", "BACK", at(-160, -220, 260, 52), [c("ChangePanel", 3)]),
        text("ProfileLogText", "", at(0, -265, 800, 30), 20, id="profileLog", color="FFD54FFF"),
        image("ProfileSuccess", at(300, 35, 120, 40), "2E7D32FF", id="profileSuccess", active=False,
              children=[text("Ok", "SAVED", stretch(), 20)]),
    ], "panel10")
    profile["components"].append({"type": "vg_UserProfile", "fields": {
        "NameText": {"$ref": "profileName"}, "ProfileNameText": {"$ref": "profileName"},
        "ScoreText": {"$ref": "profileScore"}, "KillsText": {"$ref": "profileKills"},
        "DeathsText": {"$ref": "profileDeaths"}, "CoinsText": {"$ref": "profileCoins"},
        "LogText": {"$ref": "profileLog"}, "SuccessWindow": {"$ref": "profileSuccess"},
        "ChangeNameButton": {"$ref": "profileNickButton"},
        "CurrentPassNick": {"$ref": "profileNickPass"}, "NewNickInput": {"$ref": "profileNick"},
        "CurrentPassInput": {"$ref": "profileCurrent"}, "NewPassInput": {"$ref": "profileNew"},
        "RePassInput": {"$ref": "profileReNew"}}})

    panels = [sign_in, sign_up, not_active, signed_in, registered, change, lost, reset_key, reset_request, ranking,
              profile]
    # The statistics texts live on the signed-in panel; the sign-in component fills them.
    sign_in["components"][-1]["fields"].update({
        "KillStatic": {"$ref": "statKills"}, "Deathstatic": {"$ref": "statDeaths"},
        "ScoreStatic": {"$ref": "statScore"}, "PlayTimeStatic": {"$ref": "statPlayTime"},
        "CoinsText": {"$ref": "statCoins"}, "ClanNameText": {"$ref": "clanNameText"}})

    log = text("LogText", "", rect((0.5, 0), (0.5, 0), (1100, 60), (0, 50)), 24, id="logText", color="FFD54FFF")
    loading = image("LoadingUI", at(0, 0, 420, 120), "000000C0", id="loadingUI", active=False,
                    children=[text("Message", "PLEASE WAIT...", stretch(), 30)])
    checking = image("CheckingBanUI", rect((1, 1), (1, 1), (360, 56), (-190, -38)), "00000080",
                     id="checkingBanUI", active=False,
                     children=[text("Message", "CHECKING...", stretch(), 22)])
    banned = image("BannedUI", stretch(), "300808F8", id="bannedUI", active=False, children=[
        text("BannedText", "", at(0, 40, 1000, 200), 30, id="bannedText")])
    fade = obj("FadeAlpha", stretch(), [{"type": "Image", "fields": {"color": "000000FF"}},
                                        {"type": "CanvasGroup", "fields": {"alpha": 0, "blocksRaycasts": False}}],
               id="fadeAlpha")
    title = text("GameTitle", "ORVA", rect((0.5, 1), (0.5, 1), (600, 90), (0, -60)), 64)

    support, support_button = support_window()
    canvas = obj("Canvas", {"type": "RectTransform"},
                 [{"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5}}],
                 [image("Background", stretch(), "0E141CFF"), title] + panels +
                 [support, support_button, log, checking, loading, banned, fade], id="canvas")

    login_fields = {
        "Panels": [{"$ref": "panel%d" % i} for i in range(len(panels))],
        "LoadingUI": {"$ref": "loadingUI"}, "DataBaseTemplate": {"$template": "DataBase"},
        "AdminPanelButon": {"$ref": "adminButton"},
        "LogText": {"$ref": "logText"}, "LoginSuccessText": {"$ref": "loginSuccessText"},
        "FadeAlpha": {"$ref": "fadeAlpha", "component": "CanvasGroup"},
        "GuestButton": {"$ref": "guestButton", "component": "Button"},
        "OnLogin": [call("OnLogin", None, False, {"$ref": "supportWindow"})],
    }
    login = obj("Login", {}, [{"type": "vg_LoginPro", "fields": login_fields}], id="login")
    del login["transform"]
    ban = obj("BanSystem", {}, [{"type": "vg_BanSystem", "fields": {
        "CheckingBanUI": {"$ref": "checkingBanUI"}, "BannedUI": {"$ref": "bannedUI"},
        "BannedText": {"$ref": "bannedText"}, "Login": {"$ref": "login", "component": "vg_LoginPro"}}}],
        id="banSystem")
    del ban["transform"]
    return {"objects": [login, ban, canvas]}


def admin_scene():
    mgr = {"$ref": "banManager"}

    def m(method, argument=None):
        return call(method, argument, False, mgr)

    def info(name, y, ident):
        return text(name, "", at(-200, y, 520, 34), 22, "MiddleLeft", id=ident)

    def status_button(i, caption):
        b = button("Status" + caption, caption.upper(), at(-300 + 200 * i, -150, 180, 56), [m("ChangeStatus", i)],
                   id="status%d" % i)
        b["active"] = False
        return b

    window = image("AdminWindow", at(0, 0, 1100, 640), "101820E8", children=[
        text("Title", "ADMINISTRATION", at(0, 280, 800, 50), 34),
        input_field("SearchInput", "Login name", at(-120, 210, 520, 60), "adminSearch", limit=24),
        button("SearchButton", "SEARCH", at(280, 210, 220, 60), [m("Search")], color="2E7D32FF"),
        info("UserNameText", 150, "adminName"), info("KillsText", 115, "adminKills"),
        info("DeathsText", 80, "adminDeaths"), info("ScoreText", 45, "adminScore"),
        info("PlayTimeText", 10, "adminPlayTime"), info("IPText", -25, "adminIp"),
        info("StatusText", -60, "adminStatus"),
        input_field("ReasonInput", "Reason", at(300, 80, 380, 60), "adminReason", limit=64),
        button("BanButton", "BAN", at(300, 10, 200, 60), [m("Ban")], id="adminBan", color="B71C1CFF"),
        button("UnBanButton", "UNBAN", at(300, -60, 200, 60), [m("UnBan")], id="adminUnban"),
        status_button(0, "Normal"), status_button(1, "Admin"), status_button(2, "Moderator"),
        text("AdminLogText", "", at(0, -215, 1000, 40), 22, id="adminLog", color="FFD54FFF"),
        button("AdminBack", "BACK", at(0, -275, 260, 56), [m("LoadLevel", "MainMenu")]),
        image("AdminLoading", at(0, 0, 360, 100), "000000C0", id="adminLoading", active=False,
              children=[text("Message", "PLEASE WAIT...", stretch(), 26)]),
    ])
    stats = obj("Statistics", at(0, -340, 1100, 36), [{"type": "vg_DataBaseStatictics", "fields": {
        "PlayersCountText": {"$ref": "statPlayers"}, "LastPlayersCountText": {"$ref": "statLastPlayers"},
        "BanPlayersCountText": {"$ref": "statBanned"}, "GamePlayTimeText": {"$ref": "statPlayTime"}}}], [
        text("PlayersCaption", "PLAYERS", rect((0, 0), (0.12, 1)), 20, "MiddleRight"),
        text("PlayersCount", "", rect((0.13, 0), (0.22, 1)), 20, "MiddleLeft", id="statPlayers"),
        text("LastPlayersCaption", "LAST DAY", rect((0.22, 0), (0.34, 1)), 20, "MiddleRight"),
        text("LastPlayersCount", "", rect((0.35, 0), (0.44, 1)), 20, "MiddleLeft", id="statLastPlayers"),
        text("BannedCaption", "BANNED", rect((0.44, 0), (0.56, 1)), 20, "MiddleRight"),
        text("BannedCount", "", rect((0.57, 0), (0.66, 1)), 20, "MiddleLeft", id="statBanned"),
        text("PlayTimeCaption", "PLAY TIME", rect((0.66, 0), (0.8, 1)), 20, "MiddleRight"),
        text("GamePlayTime", "", rect((0.81, 0), (1, 1)), 20, "MiddleLeft", id="statPlayTime")])
    window["children"].append(button("TicketsButton", "TICKETS", at(430, 280, 200, 50),
                                     [call("SetActive", True, False, {"$ref": "ticketsWindow"})]))
    tickets = tickets_window()
    # The reason field and the ban button are the ban controls; the unban button the third.
    fields = {
        "SearchInput": {"$ref": "adminSearch"}, "ReasonText": {"$ref": "adminReason"},
        "UserNameText": {"$ref": "adminName"}, "KillsText": {"$ref": "adminKills"},
        "DeathsText": {"$ref": "adminDeaths"}, "ScoreText": {"$ref": "adminScore"},
        "PlayTimeText": {"$ref": "adminPlayTime"}, "IPText": {"$ref": "adminIp"},
        "StatusText": {"$ref": "adminStatus"}, "LogText": {"$ref": "adminLog"},
        "BanUI": [{"$ref": "adminReason"}, {"$ref": "adminBan"}, {"$ref": "adminUnban"}],
        "StatusButtons": [{"$ref": "status%d" % i, "component": "Button"} for i in range(3)],
        "LoadingUI": {"$ref": "adminLoading"},
    }
    manager = obj("BanManager", {}, [{"type": "vg_BanManagerPro", "fields": fields}], id="banManager")
    del manager["transform"]
    canvas = obj("Canvas", {"type": "RectTransform"},
                 [{"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5}}],
                 [image("Background", stretch(), "0E141CFF"), window, stats, tickets])
    return {"objects": [manager, canvas]}


def tickets_window():
    """The staff's ticket list over the administration window: rows on the left, the selected one right."""
    mgr = {"$ref": "ticketsWindow"}
    win = image("TicketsWindow", at(0, 0, 1100, 640), "101820FA", id="ticketsWindow", active=False, children=[
        text("Title", "SUPPORT TICKETS", at(0, 280, 800, 50), 34),
        obj("TicketList", at(-300, 0, 440, 460),
            [{"type": "Image", "fields": {"color": "00000060"}}, {"type": "RectMask2D"},
             {"type": "ScrollRect", "fields": {"content": {"$ref": "ticketRows"}, "vertical": True}}],
            [obj("TicketRows", rect((0, 1), (1, 1), (0, 0), (0, 0), (0.5, 1)),
                 [{"type": "VerticalLayoutGroup", "fields": {"spacing": 4, "childControlWidth": True}},
                  {"type": "ContentSizeFitter", "fields": {"verticalFit": "PreferredSize"}}], id="ticketRows")]),
        text("TicketTitleText", "", at(230, 200, 560, 40), 26, "MiddleLeft", id="ticketTitleText"),
        text("TicketNameText", "", at(230, 160, 560, 30), 20, "MiddleLeft", id="ticketNameText", color="9FB3C8FF"),
        text("TicketMessageText", "", at(230, 60, 560, 160), 20, "UpperLeft", id="ticketMessageText"),
        input_field("TicketReplyInput", "Reply...", at(230, -100, 560, 120), "ticketReplyInput", limit=400),
        button("TicketReplyButton", "REPLY", at(370, -200, 240, 56), [call("Reply", None, False, mgr)],
               color="2E7D32FF"),
        button("TicketsRefresh", "REFRESH", at(110, -200, 240, 56), [call("LoadTickets", None, False, mgr)]),
        button("TicketsBack", "BACK", at(0, -275, 260, 56), [call("SetActive", False, False, mgr)]),
    ])
    win["components"].append({"type": "vg_SupportTicketManager", "fields": {
        "TicketTemplate": {"$template": "TicketRow"}, "TicketsPanel": {"$ref": "ticketRows"},
        "MessageText": {"$ref": "ticketMessageText"}, "TitleText": {"$ref": "ticketTitleText"},
        "NameText": {"$ref": "ticketNameText"}, "ReplyInput": {"$ref": "ticketReplyInput"}}})
    return win


def ticket_row():
    row = obj("TicketRow", rect((0, 1), (1, 1), (0, 48), (0, 0), (0.5, 1)),
              [{"type": "Image", "fields": {"color": "FFFFFF14"}},
               {"type": "LayoutElement", "fields": {"preferredHeight": 48}},
               {"type": "Button", "fields": {"onClick": [call("Select", None, False, {"$ref": "ticketRow"})]}},
               {"type": "vg_SupportTicket", "fields": {"TitleText": {"$ref": "ticketRowTitle"}}}],
              [text("TicketRowTitle", "", stretch(12, 0, 12, 0), 22, "MiddleLeft", id="ticketRowTitle")],
              id="ticketRow")
    return {"object": row}


def ranking_row():
    def cell(name, x0, x1, ident, align="MiddleCenter"):
        return text(name, "", rect((x0, 0), (x1, 1)), 22, align, id=ident)
    row = obj("RankingRow", rect((0, 1), (1, 1), (0, 40), (0, 0), (0.5, 1)),
              [{"type": "Image", "fields": {"color": "FFFFFF14"}},
               {"type": "LayoutElement", "fields": {"preferredHeight": 40}},
               {"type": "vg_RankingUIPro", "fields": {
                   "AdminColor": "#FF4D4DFF", "ModColor": "#6699FFFF",
                   "RankText": {"$ref": "rank"}, "PlayerNameText": {"$ref": "name"},
                   "ScoreText": {"$ref": "score"}, "KillsText": {"$ref": "kills"},
                   "DeathsText": {"$ref": "deaths"}}}],
              [cell("RankText", 0, 0.08, "rank"), cell("PlayerNameText", 0.1, 0.55, "name", "MiddleLeft"),
               cell("ScoreText", 0.55, 0.7, "score"), cell("KillsText", 0.7, 0.85, "kills"),
               cell("DeathsText", 0.85, 1, "deaths")])
    return {"object": row}


def database_template():
    return {"object": {"name": "DataBase", "components": [{"type": "vg_DataBase"}]}}


if __name__ == "__main__":
    write("scenes/Login.json", login_scene())
    write("templates/DataBase.json", database_template())
    write("templates/RankingRow.json", ranking_row())
    write("scenes/AdminPanel.json", admin_scene())
    write("templates/TicketRow.json", ticket_row())
