#!/usr/bin/env python3
"""Writes content/scenes/MainMenu.json and the lobby's templates (RoomInfo, NetworkGame).

The lobby screen is laid out for a landscape phone: a 1280x720 reference canvas that scales with the
screen, a top bar, one full-height window at a time below it, and touch targets at least 64 units tall.
Run it after changing the layout: python3 content/tools/make_main_menu.py
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOBBY = {"$ref": "lobby"}


def rect(anchor_min, anchor_max, size=(0, 0), pos=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
                                                "pivot": list(pivot), "sizeDelta": list(size),
                                                "anchoredPosition": list(pos)}}


def stretch(left=0, bottom=0, right=0, top=0):
    # Fills the parent less the given margins.
    return rect((0, 0), (1, 1), (-(left + right), -(bottom + top)), ((left - right) / 2, (bottom - top) / 2))


def at(x, y, w, h, anchor=(0.5, 0.5)):
    # A w x h box whose centre is (x, y) from the anchor point of the parent.
    return rect(anchor, anchor, (w, h), (x, y))


def obj(name, transform, components=None, children=None, active=True, id=None):
    o = {"name": name, "transform": transform}
    if id:
        o["id"] = id
    if not active:
        o["active"] = False
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def call(method, argument=None, dynamic=False, target=LOBBY):
    c = {"target": target, "method": method}
    if argument is not None:
        c["argument"] = argument
    if dynamic:
        c["dynamic"] = True
    return c


def text(name, value, transform, size=24, align="MiddleCenter", id=None, color=None, fit=None):
    # fit: the smallest size best fit may shrink to, for texts whose length the player decides.
    fields = {"text": value, "fontSize": size, "alignment": align}
    if color:
        fields["color"] = color
    if fit:
        fields.update({"resizeTextForBestFit": True, "resizeTextMinSize": fit, "resizeTextMaxSize": size,
                       "horizontalOverflow": "Overflow"})
    return obj(name, transform, [{"type": "Text", "fields": fields}], id=id)


def label(value, size=24):
    return text("Label", value, stretch(), size)


def image(name, transform, color="FFFFFFFF", id=None, active=True, children=None, sprite=None, extra=None):
    fields = {"color": color}
    if sprite:
        fields["sprite"] = sprite
    comps = [{"type": "Image", "fields": fields}] + (extra or [])
    return obj(name, transform, comps, children, active, id)


def button(name, caption, transform, calls, id=None, color="3A4A5AFF"):
    return obj(name, transform, [{"type": "Image", "fields": {"color": color}},
                                 {"type": "Button", "fields": {"onClick": calls}}],
               [label(caption)], id=id)


def input_field(name, placeholder, transform, id, submit=None, password=False, limit=0):
    fields = {"textComponent": {"$ref": id + "Text"}, "placeholder": {"$ref": id + "Placeholder"}}
    if submit:
        fields["onSubmit"] = submit
    if password:
        fields["contentType"] = "Password"
    if limit:
        fields["characterLimit"] = limit
    return obj(name, transform, [{"type": "Image", "fields": {"color": "FFFFFFFF"}},
                                 {"type": "InputField", "fields": fields}],
               [text("Text", "", stretch(12, 0, 12, 0), 24, "MiddleLeft", id=id + "Text", color="000000FF"),
                text("Placeholder", "<color=grey>" + placeholder + "</color>", stretch(12, 0, 12, 0), 24,
                     "MiddleLeft", id=id + "Placeholder")], id=id)


def toggle(name, caption, transform, method, id, is_on=False):
    return obj(name, transform,
               [{"type": "Image", "fields": {"color": "FFFFFF30"}},
                {"type": "Toggle", "fields": {"isOn": is_on, "graphic": {"$ref": id + "Check"},
                                              "onValueChanged": [call(method, dynamic=True)]}}],
               [image("Box", rect((0, 0.5), (0, 0.5), (48, 48), (32, 0)), "10182080"),
                image("Checkmark", rect((0, 0.5), (0, 0.5), (36, 36), (32, 0)), "40C040FF", id=id + "Check"),
                text("Label", caption, stretch(72, 0, 0, 0), 24, "MiddleLeft")], id=id)


def slider(name, caption, transform, method, id, lo, hi, value, whole=False, scale=1, decimals=0, suffix=""):
    # Track, filled part and knob, with the value written beside it (times scale, then the suffix).
    fields = {"minValue": lo, "maxValue": hi, "value": value, "wholeNumbers": whole,
              "fillRect": {"$ref": id + "Fill", "component": "RectTransform"},
              "handleRect": {"$ref": id + "Handle", "component": "RectTransform"},
              "valueText": {"$ref": id + "Value", "component": "Text"},
              "valueTextScale": scale, "valueTextDecimals": decimals, "valueTextSuffix": suffix,
              "onValueChanged": [call(method, dynamic=True)]}
    return obj(name, transform, [],
               [text("Label", caption, rect((0, 0), (0.4, 1)), 24, "MiddleLeft"),
                # The whole row height takes the finger; the track drawn inside it is thinner.
                obj("Bar", rect((0.42, 0.1), (0.86, 0.9)),
                    [{"type": "Image", "fields": {"color": "FFFFFF01"}}, {"type": "Slider", "fields": fields}],
                    [image("Track", rect((0, 0.3), (1, 0.7)), "FFFFFF40"),
                     image("Fill", rect((0, 0.3), (1, 0.7)), "4FA3E0FF", id=id + "Fill"),
                     image("Handle", rect((0, 0.05), (0, 0.95), (28, 0)), "FFFFFFFF", id=id + "Handle")], id=id),
                text("Value", "", rect((0.88, 0), (1, 1)), 24, "MiddleRight", id=id + "Value")])


def dropdown(name, caption, transform, method, id, options=None):
    fields = {"captionText": {"$ref": id + "Caption"}, "onValueChanged": [call(method, dynamic=True)],
              "itemHeight": 64}
    if options:
        fields["options"] = [{"text": o} for o in options]
    return obj(name, transform, [],
               [text("Label", caption, rect((0, 0), (0.4, 1)), 24, "MiddleLeft"),
                obj(name + "Box", rect((0.42, 0), (1, 1)),
                    [{"type": "Image", "fields": {"color": "FFFFFF40"}}, {"type": "Dropdown", "fields": fields}],
                    [text("Caption", "", stretch(12, 0, 12, 0), 24, "MiddleLeft", id=id + "Caption")], id=id)])


def stepper(name, caption, y, method, value_id):
    # One row of the room form's left column: caption, "<" value ">".
    return obj(name + "Row", at(-240, y, 760, 60, (0.5, 1)), [],
               [text("Caption", caption, rect((0, 0), (0.35, 1)), 24, "MiddleLeft"),
                button(name + "Prev", "<", rect((0.36, 0), (0.36, 1), (80, 0), (40, 0)), [call(method, False)]),
                text(name + "Value", "", rect((0.45, 0), (0.9, 1)), 26, id=value_id),
                button(name + "Next", ">", rect((0.92, 0), (0.92, 1), (80, 0), (40, 0)), [call(method, True)])])


def window(name, children, id, title=None):
    kids = ([text("Title", title, at(0, -40, 1000, 60, (0.5, 1)), 34)] if title else []) + children
    # Windows fill the screen below the 110-unit top bar of the main panel.
    return image(name, stretch(0, 0, 0, 110), "101820E0", id=id, active=False, children=kids)


def notice(name, message, id, close_calls, extra=None, text_id=None):
    kids = [text("Message", message, at(0, 40, 760, 160), 28, id=text_id),
            button(name + "Close", "OK", at(0, -90, 240, 72), close_calls)] + (extra or [])
    return image(name, at(0, 0, 840, 360), "202830F8", id=id, active=False, children=kids)


def lobby_chat():
    # The lobby chat panel, wired as the LobbyChatPanel template is, but laid out for its corner of
    # the rooms window with finger-sized controls.
    chat = {"$ref": "lobbyChat"}
    fields = {
        "ChannelsToJoinOnConnect": ["Lobby"], "HistoryLengthToFetch": 20, "ShowState": True,
        "ChatRoot": {"$ref": "chatRoot"}, "ChatButton": {"$ref": "chatButton"},
        "ChatPanel": {"$ref": "chatPanel", "component": "RectTransform"},
        "InputFieldChat": {"$ref": "chatInput", "component": "InputField"},
        "CurrentChannelText": {"$ref": "chatCurrentText", "component": "Text"},
        "ChannelText": {"$ref": "chatChannelText", "component": "Text"}, "Title": {"$ref": "chatTitle"},
        "StateText": {"$ref": "chatStateText", "component": "Text"},
        "UserIdText": {"$ref": "chatUserIdText", "component": "Text"},
    }
    field = input_field("InputFieldChat", "Say something", rect((0, 0), (1, 0), (-116, 64), (-58, 32)),
                        "chatInput", limit=256)
    field["components"][1]["fields"]["onEndEdit"] = [call("OnEnterSend", target=chat)]
    panel = obj("ChatPanel", stretch(0, 0, 0, 72), [{"type": "Image", "fields": {"color": "00000060"}}], [
        text("ChannelText", "", rect((0, 1), (1, 1), (-16, 28), (0, -18)), 20, "UpperLeft", id="chatChannelText"),
        text("CurrentChannelText", "", stretch(8, 72, 8, 36), 18, "LowerLeft", id="chatCurrentText"),
        field,
        button("SendButton", "SEND", rect((1, 0), (1, 0), (108, 64), (-54, 32)), [call("OnClickSend", target=chat)]),
    ], id="chatPanel")
    # Header: the title and the state on the first row, "Connected as" + the name (shrunk to fit) below.
    root = obj("ChatRoot", stretch(), [], [
        text("Title", "LOBBY CHAT", rect((0, 1), (0.5, 1), (0, 36), (0, -18)), 24, "MiddleLeft", id="chatTitle"),
        text("StateText", "", rect((0.45, 1), (1, 1), (-124, 36), (-62, -18)), 16, "MiddleLeft", id="chatStateText"),
        text("UserIdText", "", rect((0, 1), (1, 1), (-124, 28), (-62, -52)), 18, "MiddleLeft",
             id="chatUserIdText", fit=10),
        button("ChatButton", "CHAT", rect((1, 1), (1, 1), (116, 64), (-58, -32)), [call("SetShow", target=chat)],
               id="chatButton"),
        panel,
    ], id="chatRoot")
    return obj("LobbyChat", rect((0.68, 0), (1, 0.56), (-20, -20)), [{"type": "vg_LobbyChat", "fields": fields}],
               [root], id="lobbyChat")


def friend_list():
    """The friend list over the room list: add by nick, one row a friend, online ones first."""
    fl = {"$ref": "friends"}
    ui = {"$ref": "friends"}
    panel = image("FriendsPanel", rect((0, 0), (0.68, 1), (-40, -200), (10, 20)), "0E141CF8", id="friendsPanel",
                  active=False, children=[
        text("FriendsTitle", "FRIENDS", rect((0, 1), (0.4, 1), (0, 48), (0, -30)), 28, "MiddleLeft"),
        text("FriendsCountText", "0/0", rect((0.4, 1), (0.6, 1), (0, 48), (0, -30)), 24, id="friendsCount"),
        button("SortFriendsButton", "", rect((0.62, 1), (0.98, 1), (0, 48), (0, -30)),
               [call("ChangeOnlineFirst", target=ui)]),
        input_field("FriendNameInput", "Friend's nick name", rect((0, 1), (0.7, 1), (-16, 64), (0, -94)),
                    "friendNameInput", limit=24),
        button("AddFriendButton", "ADD", rect((0.72, 1), (0.98, 1), (0, 64), (0, -94)), [call("AddFriend", target=fl)],
               color="2E7D32FF"),
        obj("FriendRowsArea", stretch(8, 48, 8, 134),
            [{"type": "Image", "fields": {"color": "00000060"}}, {"type": "RectMask2D"},
             {"type": "ScrollRect", "fields": {"content": {"$ref": "friendRows"}, "vertical": True}}],
            [obj("FriendRows", rect((0, 1), (1, 1), (0, 0), (0, 0), (0.5, 1)),
                 [{"type": "VerticalLayoutGroup", "fields": {"spacing": 4, "childControlWidth": True}},
                  {"type": "ContentSizeFitter", "fields": {"verticalFit": "PreferredSize"}}], id="friendRows")]),
        text("FriendsLogText", "", rect((0, 0), (1, 0), (0, 40), (0, 22)), 22, id="friendsLog", color="FFD54FFF"),
        text("OnlineFriendsText", "", rect((0, 0), (0, 0), (0, 0), (0, 0)), 1, id="friendsOnline"),
    ])
    # The sort button's caption is the indicator the list keeps up to date.
    panel["children"][2]["children"][0]["id"] = "friendsSort"
    show = button("FriendsButton", "FRIENDS", rect((0, 1), (0, 1), (200, 64), (120, -40)),
                  [call("SetShow", target=ui)], id="friendsButton")
    hide = button("FriendsClose", "X", rect((1, 1), (1, 1), (48, 48), (-30, -30)), [call("SetShow", target=ui)])
    panel["children"].append(hide)
    return [show, panel]


def friends_object():
    # Outside the windows, so the look-ups run whichever window is open.
    o = obj("Friends", {}, [
        {"type": "vg_FriendList", "fields": {"FriendUI": {"$ref": "friends", "component": "vg_FriendListUI"},
                                             "FriendNameInput": {"$ref": "friendNameInput"}}},
        {"type": "vg_FriendListUI", "fields": {
            "FriendUITemplate": {"$template": "FriendRow"}, "PanelList": {"$ref": "friendRows"},
            "Panel": {"$ref": "friendsPanel"},
            "FriendsCountText": {"$ref": "friendsCount"}, "ConnectFriendsText": {"$ref": "friendsOnline"},
            "LogText": {"$ref": "friendsLog"}, "ArrowText": {"$ref": "friendsSort"}}}], id="friends")
    del o["transform"]
    return o


def friend_row():
    row = obj("FriendRow", rect((0, 1), (1, 1), (0, 56), (0, 0), (0.5, 1)),
              [{"type": "Image", "fields": {"color": "FFFFFF14"}},
               {"type": "LayoutElement", "fields": {"preferredHeight": 56}},
               {"type": "vg_FriendInfo", "fields": {
                   "NameText": {"$ref": "friendName"}, "StatusText": {"$ref": "friendStatus"},
                   "StatusImage": {"$ref": "friendStatusImage", "component": "Image"},
                   "JoinButton": {"$ref": "friendJoin"}}}],
              [image("StatusImage", rect((0, 0.5), (0, 0.5), (16, 16), (20, 0)), "FFFFFFFF", id="friendStatusImage"),
               text("FriendName", "", rect((0, 0), (0.5, 1), (-40, 0), (40, 0)), 22, "MiddleLeft", id="friendName"),
               text("FriendStatus", "", rect((0.5, 0), (0.7, 1)), 20, id="friendStatus"),
               button("FriendJoinButton", "JOIN", rect((0.7, 0.1), (0.85, 0.9)),
                      [call("JoinRoom", target={"$ref": "friendRow"})], id="friendJoin", color="2E7D32FF"),
               button("FriendRemoveButton", "REMOVE", rect((0.86, 0.1), (0.99, 0.9)),
                      [call("Remove", target={"$ref": "friendRow"})])],
              id="friendRow")
    return {"object": row}


def main_menu():
    classes = ["Assault", "Recon", "Support", "Engineer"]
    # In the order of the region codes (eu, us, asia, jp, au, usw, sa, cae, kr, in, ru, rue): the lobby
    # maps the index to the code, and the player reads the place.
    regions = ["Europe", "USA East", "Asia", "Japan", "Australia", "USA West", "South America", "Canada East",
               "South Korea", "India", "Russia", "Russia East"]

    name_window = window("NameWindow", [
        text("Prompt", "CHOOSE YOUR NAME", at(0, 120, 800, 60), 32),
        input_field("PlayerNameField", "Your name", at(0, 20, 640, 80), "playerNameField",
                    submit=[call("EnterName", dynamic=True)], limit=24),
        button("EnterNameButton", "PLAY", at(0, -100, 320, 80), [call("ConfirmName")]),
    ], "win0", None)
    # The name window is full screen: the main panel is not shown yet.
    name_window["transform"] = stretch()

    main_panel = image("MainPanel", rect((0, 1), (1, 1), (0, 110), (0, -55)), "0A1018FF", id="win1", active=False,
                       children=[
        text("PlayerNameText", "", rect((0, 0.5), (0, 1), (360, 0), (190, 0)), 26, "MiddleLeft", id="playerNameText",
             fit=14),
        text("PlayerCoinsText", "", rect((0, 0), (0, 0.5), (360, 0), (190, 0)), 22, "MiddleLeft", id="playerCoinsText"),
        button("PlayTab", "PLAY", rect((0.30, 0.1), (0.30, 0.9), (150, 0)), [call("ChangeWindow", 2)]),
        button("CreateTab", "CREATE", rect((0.43, 0.1), (0.43, 0.9), (150, 0)), [call("ChangeWindow", 4)]),
        button("ClassTab", "CLASS", rect((0.56, 0.1), (0.56, 0.9), (150, 0)), [call("ChangeWindow", 6)]),
        button("SettingsTab", "SETTINGS", rect((0.69, 0.1), (0.69, 0.9), (150, 0)), [call("ChangeWindow", 5)]),
        obj("Region", rect((0.76, 0.1), (0.93, 0.9)), [], [
            obj("ServersDropdown", stretch(),
                [{"type": "Image", "fields": {"color": "FFFFFF40"}},
                 {"type": "Dropdown", "fields": {"options": [{"text": r} for r in regions],
                                                 "captionText": {"$ref": "serversCaption"}, "itemHeight": 48,
                                                 "onValueChanged": [call("ChangeServerCloud", dynamic=True)]}}],
                [text("Caption", "", stretch(12, 0, 12, 0), 24, "MiddleLeft", id="serversCaption")],
                id="serversDropdown")]),
        button("QuitTab", "X", rect((0.965, 0.1), (0.965, 0.9), (72, 0)), [call("ChangeWindow", 7)]),
    ])

    rooms_window = window("RoomsWindow", [
        obj("RoomList", rect((0, 0), (0.68, 1), (-40, -200), (10, 20)),
            [{"type": "Image", "fields": {"color": "00000060"}}, {"type": "RectMask2D"},
             {"type": "ScrollRect", "fields": {"content": {"$ref": "roomListPanel"}, "vertical": True}}],
            [obj("RoomListPanel", rect((0, 1), (1, 1), (0, 0), (0, 0), (0.5, 1)),
                 [{"type": "VerticalLayoutGroup", "fields": {"spacing": 8, "padding": {"top": 8, "left": 8, "right": 8},
                                                             "childControlWidth": True}},
                  {"type": "ContentSizeFitter", "fields": {"verticalFit": "PreferredSize"}}], id="roomListPanel"),
             text("NoRoomText", "", at(0, 0, 760, 120), 26, id="noRoomText")]),
        # The chat starts below the second button, so it never covers either.
        button("AutoMatchButton", "QUICK MATCH", rect((0.84, 1), (0.84, 1), (360, 84), (0, -107)),
               [call("AutoMatch")], color="2E7D32FF"),
        button("CreateRoomButton", "CREATE ROOM", rect((0.84, 1), (0.84, 1), (360, 84), (0, -201)),
               [call("ChangeWindow", 4)]),
        lobby_chat(),
    ] + friend_list(), "win2", "ROOMS")

    region_window = window("RegionWindow", [text("Changing", "CHANGING REGION...", at(0, 0, 800, 80), 32)],
                           "win3")

    create_window = window("CreateRoomWindow", [
        # Left column: the name and the steppers; right column: preview, switches, password, create.
        obj("RoomName", at(-240, -100, 760, 60, (0.5, 1)), [], [
            text("Caption", "ROOM NAME", rect((0, 0), (0.35, 1)), 24, "MiddleLeft"),
            input_field("RoomNameField", "Room name", rect((0.36, 0), (1, 1)), "roomNameField",
                        submit=[call("ChangeRoomName", dynamic=True)], limit=32)]),
        stepper("MaxPlayer", "PLAYERS", -165, "ChangeMaxPlayer", "maxPlayerText"),
        stepper("RoundTime", "ROUND TIME", -230, "ChangeRoundTime", "roundTimeText"),
        stepper("MaxKills", "KILL LIMIT", -295, "ChangeMaxKills", "maxKillsText"),
        stepper("GameMode", "MODE", -360, "ChangeGameMode", "gameModeText"),
        stepper("Map", "MAP", -425, "ChangeMap", "mapNameText"),
        stepper("MaxPing", "MAX PING", -490, "ChangeMaxPing", "maxPingText"),
        image("MapPreview", rect((1, 1), (1, 1), (200, 120), (-300, -130)), id="mapPreview"),
        image("LevelIcon", rect((1, 1), (1, 1), (64, 64), (-130, -130)), id="levelIcon"),
        obj("Switches", rect((1, 0), (1, 0), (440, 256), (-240, 290)), [], [
            toggle("AutoTeamToggle", "AUTO TEAM", rect((0, 0.75), (1, 1)), "ChangeAutoTeamSelection", "autoTeamToggle"),
            toggle("FriendlyFireToggle", "FRIENDLY FIRE", rect((0, 0.5), (1, 0.75)), "ChangeFriendlyFire",
                   "friendlyFireToggle"),
            obj("RoundsRow", rect((0, 0.25), (1, 0.5)), [], [
                toggle("RoundsToggle", "ROUNDS", stretch(), "ChangeGamePerRound", "roundsToggle")], id="roundsRow"),
            toggle("WithBotsToggle", "BOTS", rect((0, 0), (1, 0.25)), "OnWithBots", "withBotsToggle", True),
        ]),
        obj("Password", rect((1, 0), (1, 0), (440, 64), (-240, 125)), [], [
            text("Caption", "PASSWORD", rect((0, 0), (0.35, 1)), 24, "MiddleLeft"),
            input_field("PassWordField", "No password", rect((0.36, 0), (1, 1)), "passWordField", limit=16)]),
        button("CreateButton", "CREATE", rect((1, 0), (1, 0), (440, 72), (-240, 48)), [call("CreateRoom")],
               color="2E7D32FF"),
    ], "win4", "CREATE ROOM")
    # The bots toggle only records its state; the lobby reads it when creating the room.
    bots = create_window["children"][-3]["children"][3]
    bots["components"][1]["fields"]["onValueChanged"] = []

    tabs = ["GRAPHICS", "AUDIO", "CONTROLS"]
    options = [
        obj("GraphicsTab", stretch(40, 120, 40, 140), [], [
            dropdown("Quality", "QUALITY", at(0, -40, 900, 64, (0.5, 1)), "OnChangeQuality", "qualityDropdown"),
            dropdown("Aniso", "ANISOTROPIC", at(0, -120, 900, 64, (0.5, 1)), "OnChangeAniso", "anisoDropdown"),
            toggle("FrameRateToggle", "SHOW FRAME RATE", at(0, -200, 900, 64, (0.5, 1)), "OnChangeFrameRate",
                   "frameRateToggle")], id="tab0"),
        obj("AudioTab", stretch(40, 120, 40, 140), [], [
            slider("Volume", "VOLUME", at(0, -40, 900, 64, (0.5, 1)), "ChangeVolume", "volumeSlider", 0, 1, 1,
                   scale=100, suffix="%"),
            slider("Effects", "EFFECTS", at(0, -120, 900, 64, (0.5, 1)), "ChangeEffectsVolume", "effectsSlider", 0, 1, 1,
                   scale=100, suffix="%"),
            slider("Music", "MUSIC", at(0, -200, 900, 64, (0.5, 1)), "OnBackgroundVolume", "musicSlider", 0, 0.3, 0.3,
                   scale=100 / 0.3, suffix="%"),
            toggle("MuteVoiceToggle", "MUTE VOICE", at(0, -280, 900, 64, (0.5, 1)), "OnChangeMuteVoice", "muteVoiceToggle"),
            toggle("PushToTalkToggle", "PUSH TO TALK", at(0, -360, 900, 64, (0.5, 1)), "OnChangePushToTalk",
                   "pushToTalkToggle")], active=False, id="tab1"),
        obj("ControlsTab", stretch(40, 120, 40, 140), [], [
            slider("Sensitivity", "SENSITIVITY", at(0, -40, 900, 64, (0.5, 1)), "ChangeSensitivity", "sensSlider", 1, 20, 5,
                   decimals=1),
            slider("AimSensitivity", "AIM SENSITIVITY", at(0, -120, 900, 64, (0.5, 1)), "ChangeAimSensitivity",
                   "aimSensSlider", 1, 20, 2, decimals=1),
            slider("WeaponFov", "WEAPON FOV", at(0, -200, 900, 64, (0.5, 1)), "ChangeWeaponFov", "fovSlider", 40, 90, 60,
                   True),
            toggle("InvertXToggle", "INVERT X", at(-230, -280, 440, 64, (0.5, 1)), "OnChangeIMH", "invertXToggle"),
            toggle("InvertYToggle", "INVERT Y", at(230, -280, 440, 64, (0.5, 1)), "OnChangeIMV", "invertYToggle")],
            active=False, id="tab2"),
    ]
    settings_window = window("SettingsWindow", [
        button(t + "Button", t, at(-300 + 300 * i, -80, 280, 64, (0.5, 1)), [call("ChangeOptionsWindow", i)])
        for i, t in enumerate(tabs)] + options + [
        button("SaveSettingsButton", "SAVE", at(-160, 60, 280, 80, (0.5, 0)), [call("Save")], color="2E7D32FF"),
        button("ResetSettingsButton", "RESET", at(160, 60, 280, 80, (0.5, 0)), [call("ResetSettings")]),
    ], "win5", None)

    class_window = window("ClassWindow", [
        button("Class" + c, c.upper(), at(-450 + 300 * i, 0, 260, 160), [call("OnChangeClass", i)],
               id="class" + str(i)) for i, c in enumerate(classes)], "win6", "CHOOSE YOUR CLASS")

    quit_window = window("QuitWindow", [
        text("Question", "QUIT THE GAME?", at(0, 80, 800, 80), 32),
        button("QuitYes", "YES", at(-160, -40, 260, 90), [call("QuitGame", True)], color="B71C1CFF"),
        button("QuitNo", "NO", at(160, -40, 260, 90), [call("QuitGame", False)]),
    ], "win7")

    full_window = window("CreditsWindow", [
        text("Credits", "ORVA", at(0, 40, 800, 120), 48),
        button("CreditsBack", "BACK", at(0, -120, 260, 80), [call("ChangeWindow", 2), call("SetActive", True, target={"$ref": "win1"})]),
    ], "win8")
    full_window["transform"] = stretch()

    staff_window = window("StaffPasswordWindow", [
        text("Prompt", "STAFF PASSWORD", at(0, 120, 800, 60), 32),
        input_field("StaffPasswordField", "Password", at(0, 20, 640, 80), "staffPasswordField",
                    submit=[call("EnterPassword", dynamic=True)], password=True),
        button("StaffPasswordOk", "OK", at(-160, -100, 260, 80), [call("ConfirmStaffPassword")]),
        button("StaffPasswordClose", "CLOSE", at(160, -100, 260, 80), [call("ClosePassField")]),
    ], "win9")
    staff_window["transform"] = stretch()

    notices = [
        image("EnterPasswordUI", at(0, 0, 840, 420), "202830F8", id="enterPasswordUI", active=False, children=[
            text("Prompt", "THIS ROOM IS PRIVATE", at(0, 140, 760, 60), 30),
            input_field("JoinPasswordField", "Room password", at(0, 50, 640, 80), "joinPasswordField",
                        submit=[call("OnEnterPassworld", dynamic=True)], password=True),
            text("PasswordLogText", "", at(0, -30, 760, 50), 24, id="passwordLogText", color="FF5050FF"),
            button("JoinPasswordOk", "JOIN", at(-160, -130, 260, 80), [call("ConfirmRoomPassword")]),
            button("JoinPasswordCancel", "CANCEL", at(160, -130, 260, 80),
                   [call("SetActive", False, target={"$ref": "enterPasswordUI"})]),
        ]),
        notice("PingKickMessageUI", "YOU WERE REMOVED FROM THE ROOM FOR YOUR PING.", "pingKickUI",
               [call("CloseKickMessage")]),
        notice("AFKKickMessageUI", "YOU WERE REMOVED FROM THE ROOM FOR BEING AWAY.", "afkKickUI",
               [call("SetActive", False, target={"$ref": "afkKickUI"})]),
        image("SeekingMatchUI", at(0, 0, 640, 200), "202830F8", id="seekingMatchUI", active=False,
              children=[text("Message", "SEARCHING FOR A MATCH...", stretch(), 30)]),
        notice("KickMessageUI", "YOU WERE KICKED FROM THE ROOM.", "kickUI", [call("CloseKickMessage")]),
        notice("DisconnectCauseUI", "", "disconnectUI",
               [call("SetActive", False, target={"$ref": "disconnectUI"}), call("GoToMainMenu")],
               text_id="disconnectCauseText"),
        notice("MaxPingMessageUI", "YOUR PING IS TOO HIGH FOR THIS ROOM.", "maxPingUI", [call("CloseKickMessage")]),
    ]

    statistics = obj("NetworkStatistics", rect((0, 0), (0, 0), (420, 180), (220, 100)),
                     [{"type": "vg_NetworkStatistics",
                       "fields": {"RootUI": {"$ref": "statsRoot"}, "RoomsText": {"$ref": "statsRooms"},
                                  "PlayersText": {"$ref": "statsPlayers"},
                                  "PlayersPlayingText": {"$ref": "statsPlaying"},
                                  "PlayersInLobbyText": {"$ref": "statsLobby"}, "PingText": {"$ref": "statsPing"},
                                  "PingImage": {"$ref": "statsPingImage"}}}],
                     [image("Root", stretch(), "00000080", id="statsRoot", children=[
                         text("Rooms", "", rect((0, 0.75), (0.75, 1)), 20, "MiddleLeft", id="statsRooms"),
                         text("Players", "", rect((0, 0.5), (0.75, 0.75)), 20, "MiddleLeft", id="statsPlayers"),
                         text("Playing", "", rect((0, 0.25), (0.75, 0.5)), 20, "MiddleLeft", id="statsPlaying"),
                         text("InLobby", "", rect((0, 0), (0.75, 0.25)), 20, "MiddleLeft", id="statsLobby"),
                         text("Ping", "", rect((0.75, 0.5), (1, 1)), 20, id="statsPing"),
                         obj("PingImage", rect((0.78, 0.1), (0.97, 0.45)),
                             [{"type": "Image", "fields": {"type": "Filled", "fillMethod": "Horizontal"}}],
                             id="statsPingImage")])],
                     active=False, id="networkStatistics")

    loading = image("LoadingScreen", stretch(), "05080CFF", id="loadingScreen", active=False, children=[
        text("LoadingScreenText", "", at(0, 0, 1000, 120), 30, id="loadingText")])
    fade = image("FadeImage", stretch(), "000000C0", id="fadeImage", active=False)
    black = obj("BlackScreen", stretch(), [{"type": "Image", "fields": {"color": "000000FF"}},
                                            {"type": "CanvasGroup", "fields": {"alpha": 1}}], id="blackScreen")

    windows = [name_window, main_panel, rooms_window, region_window, create_window, settings_window,
               class_window, quit_window, full_window, staff_window]
    canvas = obj("Canvas", {"type": "RectTransform"},
                 [{"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5}},
                  {"type": "CanvasGroup", "id": "rootGroup"}],
                 [image("Background", stretch(), "0E141CFF")] + windows + [statistics] + notices +
                 [fade, loading, black], id="canvas")

    lobby_fields = {
        "MenusUI": [{"$ref": "win%d" % i} for i in range(10)],
        "FadeImage": {"$ref": "fadeImage"}, "CanvasGroupRoot": {"$ref": "canvas", "component": "CanvasGroup"},
        "LoadingScreen": {"$ref": "loadingScreen"}, "LoadingScreenText": {"$ref": "loadingText"},
        "BlackScreen": {"$ref": "blackScreen", "component": "CanvasGroup"},
        "PlayerNameText": {"$ref": "playerNameText"}, "PlayerCoinsText": {"$ref": "playerCoinsText"},
        "MaxPlayerText": {"$ref": "maxPlayerText"}, "RoundTimeText": {"$ref": "roundTimeText"},
        "GameModeText": {"$ref": "gameModeText"}, "MaxKillsText": {"$ref": "maxKillsText"},
        "MaxPingText": {"$ref": "maxPingText"}, "MapNameText": {"$ref": "mapNameText"},
        "PasswordLogText": {"$ref": "passwordLogText"}, "NoRoomText": {"$ref": "noRoomText"},
        "MapPreviewImage": {"$ref": "mapPreview"}, "LevelIcon": {"$ref": "levelIcon"},
        "PlayerNameField": {"$ref": "playerNameField"}, "RoomNameField": {"$ref": "roomNameField"},
        "PassWordField": {"$ref": "passWordField"}, "StaffPasswordField": {"$ref": "staffPasswordField"},
        "JoinPasswordField": {"$ref": "joinPasswordField"},
        "VolumeSlider": {"$ref": "volumeSlider"}, "BackgroundVolumeSlider": {"$ref": "musicSlider"},
        "EffectsVolumeSlider": {"$ref": "effectsSlider"},
        "SensitivitySlider": {"$ref": "sensSlider"}, "AimSensitivitySlider": {"$ref": "aimSensSlider"},
        "WeaponFovSlider": {"$ref": "fovSlider"},
        "QualityDropdown": {"$ref": "qualityDropdown"}, "AnisoDropdown": {"$ref": "anisoDropdown"},
        "ServersDropdown": {"$ref": "serversDropdown"},
        "MuteVoiceToggle": {"$ref": "muteVoiceToggle"}, "PushToTalkToggle": {"$ref": "pushToTalkToggle"},
        "InvertXToggle": {"$ref": "invertXToggle"}, "InvertYToggle": {"$ref": "invertYToggle"},
        "FrameRateToggle": {"$ref": "frameRateToggle"}, "WithBotsToggle": {"$ref": "withBotsToggle"},
        "EnterPasswordUI": {"$ref": "enterPasswordUI"}, "PingKickMessageUI": {"$ref": "pingKickUI"},
        "AFKKickMessageUI": {"$ref": "afkKickUI"}, "SeekingMatchUI": {"$ref": "seekingMatchUI"},
        "KickMessageUI": {"$ref": "kickUI"}, "DisconnectCauseUI": {"$ref": "disconnectUI"},
        "MaxPingMessageUI": {"$ref": "maxPingUI"}, "DisconnectCauseText": {"$ref": "disconnectCauseText"},
        "ClassButtons": [{"$ref": "class%d" % i, "component": "Button"} for i in range(4)],
        "OptionsWindows": [{"$ref": "tab%d" % i} for i in range(3)],
        "RoundsRow": {"$ref": "roundsRow"}, "RoomListPanel": {"$ref": "roomListPanel"},
        "RoomInfoTemplate": {"$template": "RoomInfo"}, "NetworkGameTemplate": {"$template": "NetworkGame"},
        "NetworkStatisticsUI": {"$ref": "networkStatistics"},
        "Chat": {"$ref": "lobbyChat", "component": "vg_LobbyChat"},
    }
    lobby = obj("Lobby", {}, [{"type": "vg_UpdateManager"}, {"type": "vg_Lobby", "fields": lobby_fields}], id="lobby")
    del lobby["transform"]
    return {"objects": [lobby, canvas, friends_object()]}


def room_info():
    def cell(name, x0, x1, id, align="MiddleLeft"):
        return text(name, "", rect((x0, 0), (x1, 1)), 22, align, id=id)
    row = obj("RoomInfo", rect((0, 1), (1, 1), (0, 84), (0, 0), (0.5, 1)),
              [{"type": "Image", "fields": {"color": "FFFFFF18"}},
               {"type": "LayoutElement", "fields": {"preferredHeight": 84}},
               {"type": "vg_RoomInfo", "fields": {
                   "RoomNameText": {"$ref": "name"}, "MapNameText": {"$ref": "map"},
                   "PlayersText": {"$ref": "players"}, "GameModeText": {"$ref": "mode"},
                   "PingText": {"$ref": "ping"}, "MaxKillText": {"$ref": "kills"},
                   "JoinButton": {"$ref": "join"}, "FullText": {"$ref": "full"}, "PrivateUI": {"$ref": "private"}}}],
              [cell("RoomNameText", 0.02, 0.30, "name"), cell("MapNameText", 0.30, 0.44, "map"),
               cell("GameModeText", 0.44, 0.52, "mode"), cell("PlayersText", 0.52, 0.60, "players", "MiddleCenter"),
               cell("MaxKillText", 0.60, 0.70, "kills"), cell("PingText", 0.70, 0.78, "ping"),
               image("PrivateUI", rect((0.78, 0.25), (0.80, 0.75)), "FFC107FF", id="private", active=False,
                     sprite="Lock"),
               button("JoinButton", "JOIN", rect((0.82, 0.1), (0.99, 0.9)), [call("JoinRoom", target={"$ref": "row"})],
                      id="join", color="2E7D32FF"),
               text("FullText", "FULL", rect((0.82, 0), (0.99, 1)), 24, id="full", color="FF5050FF")],
              id="row")
    row["children"][-1]["active"] = False
    return {"object": row}


def network_game():
    return {"object": {"name": "NetworkGame", "components": [{"type": "vg_NetworkGame"},
                                                            {"type": "vg_NetworkCallbacks"}]}}


def write(path, data):
    with open(os.path.join(ROOT, path), "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("scenes/MainMenu.json", main_menu())
    write("templates/RoomInfo.json", room_info())
    write("templates/FriendRow.json", friend_row())
    write("templates/NetworkGame.json", network_game())
