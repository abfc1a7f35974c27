-- Wireshark dissector for the Bravik test board's TCP protocol (Wireshark 4.0 and later).
--
-- A request is exactly 256 bytes; byte 0 names its kind: 0xF0 a register frame, 0xF1 an I2C frame
-- (byte 1 0x07). A frame writes only the bytes of its kind; the rest go out as earlier frames left
-- them, so they are shown as carried over and not decoded. A reply has no length of its own: it is
-- taken as at least the bytes that the library needs for its request, plus whatever else came with
-- them, and is matched to the oldest unanswered request of its TCP stream; bytes that come after
-- that and before the next request are shown as late bytes of that reply.
--
-- Load with `tshark -X lua_script:bravik.lua` or copy into Wireshark's personal plugins folder, then
-- use Decode As (TCP port -> BRAVIK) or set the preference bravik.tcp_port. See docs/wireshark.md.

local bravik = Proto("bravik", "Bravik test board")

local kRequestSize = 256

-- Frame kinds (request byte 0).
local kRegisterCommand = 0xF0
local kI2cCommand = 0xF1
local kI2cCommandWord = 0x07F1

-- Register frame: address word in bytes 4-5, a write's data word in bytes 6-7, both little-endian.
local kAddressWordOffset = 4
local kDataWordOffset = 6
local kWriteBit = 0x8000
local kBankMask = 0x7800
local kRegisterMask = 0x07FF
local kBankShift = 11
-- Reply: a read's register word in bytes 1-2.
local kReplyWordOffset = 1
local kReadReplyBytes = 3
local kWriteReplyBytes = 1

-- I2C frame.
local kDirectionOffset = 2
local kCountOffset = 3
local kHeaderOffset = 4
local kOpeningOffset = 5
local kClosingOffset = 6
local kCountAgainOffset = 7
local kPrefixOffset = 8
local kDataOffset = 9
local kDirectionWrite = 0
local kDirectionRead = 1

-- Registers addressed in any bank, named as the library names them.
local kRegisterNames = {
    [2] = "port setting",
    [10] = "EEPROM address",
    [11] = "EEPROM data",
    [53] = "module supply",
    [57] = "VCC noise amplitude",
    [58] = "VCC noise frequency, bits 16-31",
    [59] = "VCC noise frequency, bits 0-15",
}
-- The network settings live in bank 0 only.
local kNetworkBank = 0
local kNetworkRegisterNames = {
    [3] = "IP address, second pair word",
    [4] = "IP address, first pair word",
    [5] = "subnet mask, second pair word",
    [6] = "subnet mask, first pair word",
    [7] = "gateway, second pair word",
    [8] = "gateway, first pair word",
}
-- Readings: voltages are unsigned fixed-point words with eight fraction bits.
local kVoltsPerCount = 1.0 / 256.0
local kReadings = {
    [16] = { name = "temperature", scale = 1.0 },
    [36] = { name = "current sense", scale = 1.0 },
    [37] = { name = "current VCCTX", scale = 1.0 },
    [38] = { name = "current VCCRX", scale = 1.0 },
    [39] = { name = "voltage VCC", scale = kVoltsPerCount },
    [40] = { name = "voltage VCCTX", scale = kVoltsPerCount },
    [41] = { name = "voltage VCCRX", scale = kVoltsPerCount },
    [64] = { name = "voltage VCC1", scale = kVoltsPerCount },
    [65] = { name = "current VCC1", scale = 1.0 },
}

local kKindNames = { [kRegisterCommand] = "register frame", [kI2cCommand] = "I2C frame" }
local kDirectionNames = { [kDirectionWrite] = "write", [kDirectionRead] = "read" }

local f = {
    command = ProtoField.uint8("bravik.command", "Command byte", base.HEX, kKindNames),
    address_word = ProtoField.uint16("bravik.address_word", "Address word", base.HEX),
    write = ProtoField.bool("bravik.write", "Write", 16, { "write", "read" }, kWriteBit),
    bank = ProtoField.uint16("bravik.bank", "Bank", base.DEC, nil, kBankMask),
    register = ProtoField.uint16("bravik.register", "Register", base.DEC, nil, kRegisterMask),
    register_name = ProtoField.string("bravik.register_name", "Register name"),
    value = ProtoField.uint16("bravik.value", "Register word", base.DEC_HEX),
    reading = ProtoField.string("bravik.reading", "Reading"),
    scaled = ProtoField.double("bravik.scaled", "Scaled value"),
    i2c_command_word = ProtoField.uint16("bravik.i2c.command_word", "I2C command word", base.HEX),
    i2c_direction = ProtoField.uint8("bravik.i2c.direction", "Direction", base.DEC, kDirectionNames),
    i2c_count = ProtoField.uint8("bravik.i2c.count", "Byte count", base.DEC),
    i2c_header = ProtoField.uint8("bravik.i2c.header", "Header byte", base.HEX),
    i2c_opening = ProtoField.uint8("bravik.i2c.opening", "Opening byte", base.HEX),
    i2c_closing = ProtoField.uint8("bravik.i2c.closing", "Closing byte", base.HEX),
    i2c_count_again = ProtoField.uint8("bravik.i2c.count_again", "Byte count again", base.DEC),
    i2c_prefix = ProtoField.uint8("bravik.i2c.prefix", "Prefix byte", base.HEX),
    i2c_data = ProtoField.bytes("bravik.i2c.data", "Data"),
    carried_over = ProtoField.bytes("bravik.carried_over", "Carried over"),
    not_looked_at = ProtoField.bytes("bravik.not_looked_at", "Not looked at"),
    late_bytes = ProtoField.bytes("bravik.late_bytes", "Late reply bytes"),
    unknown = ProtoField.bytes("bravik.unknown", "Frame of unknown kind"),
    response_in = ProtoField.framenum("bravik.response_in", "Reply in", base.NONE, frametype.RESPONSE),
    response_to = ProtoField.framenum("bravik.response_to", "Reply to the request in", base.NONE, frametype.REQUEST),
}
bravik.fields = f

local e_count_mismatch = ProtoExpert.new("bravik.i2c.count_mismatch", "Byte 7 differs from the byte count in byte 3",
    expert.group.PROTOCOL, expert.severity.WARN)
local e_unmatched = ProtoExpert.new("bravik.unmatched_reply", "Reply to no request seen in this capture",
    expert.group.SEQUENCE, expert.severity.NOTE)
bravik.experts = { e_count_mismatch, e_unmatched }

bravik.prefs.tcp_port = Pref.uint("Board TCP port", 0,
    "The TCP port that the board listens on, decoded as this protocol (0: none; use Decode As)")

-- Per capture: the state of each TCP stream, and the PDUs of each frame in the order they were
-- dissected, so that later passes over a frame show what the first one found.
local streams
local frame_records
local visit = { frame = nil, index = 0 }

function bravik.init()
    streams = {}
    frame_records = {}
    visit = { frame = nil, index = 0 }
end

-- The record that the first pass made for the next PDU of this frame (nil on the first pass).
local function recorded_pdu(pinfo, take)
    if visit.frame ~= pinfo.number then visit = { frame = pinfo.number, index = 0 } end
    local list = frame_records[pinfo.number]
    if not pinfo.visited or not list or #list == 0 then return nil end
    local record = list[visit.index % #list + 1]
    if take then visit.index = visit.index + 1 end
    return record
end

local function remember_pdu(pinfo, record)
    local list = frame_records[pinfo.number]
    if not list then
        list = {}
        frame_records[pinfo.number] = list
    end
    table.insert(list, record)
end

local function word_text(word)
    return string.format("0x%04X", word)
end

local function add_carried_over(tree, tvb, first, last)
    if first > last then return end
    tree:add(f.carried_over, tvb(first, last - first + 1))
        :set_text(string.format("Bytes %d-%d: carried over from earlier frames, not written by this frame", first, last))
end

-- The reading's name and scaled value, for a register that holds a reading; "" otherwise.
local function add_reading(tree, range, bank, reg, word)
    local reading = kReadings[reg]
    if not reading then return "" end
    local scaled = word * reading.scale
    tree:add(f.reading, range, reading.name)
    tree:add(f.scaled, range, scaled)
    return string.format("%s %s", reading.name, tostring(scaled))
end

local function register_name(bank, reg)
    if kReadings[reg] then return kReadings[reg].name end
    if bank == kNetworkBank and kNetworkRegisterNames[reg] then return kNetworkRegisterNames[reg] end
    return kRegisterNames[reg]
end

-- Requests ------------------------------------------------------------------------------------

local function dissect_register_request(tvb, tree, record)
    local address = tvb(kAddressWordOffset, 2):le_uint()
    local write = bit.band(address, kWriteBit) ~= 0
    local bank = bit.rshift(bit.band(address, kBankMask), kBankShift)
    local reg = bit.band(address, kRegisterMask)
    record.address, record.write, record.bank, record.reg = address, write, bank, reg
    record.needed = write and kWriteReplyBytes or kReadReplyBytes

    add_carried_over(tree, tvb, 1, kAddressWordOffset - 1)
    local address_tree = tree:add_le(f.address_word, tvb(kAddressWordOffset, 2))
    address_tree:add_le(f.write, tvb(kAddressWordOffset, 2))
    address_tree:add_le(f.bank, tvb(kAddressWordOffset, 2))
    address_tree:add_le(f.register, tvb(kAddressWordOffset, 2))
    local name = register_name(bank, reg)
    if name then tree:add(f.register_name, tvb(kAddressWordOffset, 2), name) end

    local info = string.format("Register %s bank %d reg %d", write and "write" or "read", bank, reg)
    if name then info = info .. " (" .. name .. ")" end
    if write then
        local range = tvb(kDataWordOffset, 2)
        local word = range:le_uint()
        tree:add_le(f.value, range)
        add_reading(tree, range, bank, reg, word)
        info = info .. " word " .. word_text(word) .. " = " .. word
        add_carried_over(tree, tvb, kDataWordOffset + 2, kRequestSize - 1)
    else
        add_carried_over(tree, tvb, kDataWordOffset, kRequestSize - 1)
    end
    return info
end

local function dissect_i2c_request(tvb, tree, record)
    local read = tvb(kDirectionOffset, 1):uint() ~= kDirectionWrite
    local count = tvb(kCountOffset, 1):uint()
    record.i2c_read, record.count = read, count
    record.needed = read and math.max(count, 1) or kWriteReplyBytes

    tree:add_le(f.i2c_command_word, tvb(0, 2))
    tree:add(f.i2c_direction, tvb(kDirectionOffset, 1))
    tree:add(f.i2c_count, tvb(kCountOffset, 1))
    tree:add(f.i2c_header, tvb(kHeaderOffset, 1))
    tree:add(f.i2c_opening, tvb(kOpeningOffset, 1))
    tree:add(f.i2c_closing, tvb(kClosingOffset, 1))
    local again = tree:add(f.i2c_count_again, tvb(kCountAgainOffset, 1))
    if tvb(kCountAgainOffset, 1):uint() ~= count then again:add_proto_expert_info(e_count_mismatch) end
    tree:add(f.i2c_prefix, tvb(kPrefixOffset, 1))

    local written = kDataOffset
    if not read then
        local length = math.min(count, kRequestSize - kDataOffset)
        if length > 0 then tree:add(f.i2c_data, tvb(kDataOffset, length)) end
        written = kDataOffset + length
    end
    add_carried_over(tree, tvb, written, kRequestSize - 1)
    return string.format("I2C %s device 0x%02X prefix 0x%02X count %d opening %d closing %d",
        read and "read" or "write", tvb(kHeaderOffset, 1):uint(), tvb(kPrefixOffset, 1):uint(), count,
        tvb(kOpeningOffset, 1):uint(), tvb(kClosingOffset, 1):uint())
end

local function dissect_request(tvb, tree, record)
    tree:add(f.command, tvb(0, 1))
    local kind = tvb(0, 1):uint()
    record.kind = kind
    if kind == kRegisterCommand then return dissect_register_request(tvb, tree, record) end
    if kind == kI2cCommand then return dissect_i2c_request(tvb, tree, record) end
    record.needed = 1
    tree:add(f.unknown, tvb(1, kRequestSize - 1))
    return string.format("Unknown frame kind 0x%02X", kind)
end

-- Replies -------------------------------------------------------------------------------------

local function add_not_looked_at(tree, tvb, first, last)
    last = last or tvb:len() - 1
    if first > last then return end
    tree:add(f.not_looked_at, tvb(first, last - first + 1))
        :set_text(string.format("Bytes %d-%d: not looked at by the library", first, last))
end

local function add_request_address(tree, tvb, request)
    tree:add(f.response_to, request.frame)
    if request.kind == kRegisterCommand then
        -- The request's bank and register, so that a filter on them finds the replies too.
        tree:add(f.bank, tvb(0, 0), request.address):set_generated()
        tree:add(f.register, tvb(0, 0), request.address):set_generated()
    end
end

local function byte_count(size)
    return string.format("%d byte%s", size, size == 1 and "" or "s")
end

-- Bytes that came after a reply was complete and before the next request. The library reads
-- nothing of them: it drops what is waiting before it sends its next request.
local function dissect_late_bytes(tvb, tree, request)
    local info = "Late bytes, " .. byte_count(tvb:len())
    if not request then
        tree:add_proto_expert_info(e_unmatched)
        tree:add(f.late_bytes, tvb())
        return info
    end
    add_request_address(tree, tvb, request)
    tree:add(f.late_bytes, tvb())
    return info .. ", of the reply to frame " .. request.frame
end

local function dissect_reply(tvb, tree, request)
    local size = tvb:len()
    local info = "Reply, " .. byte_count(size)
    add_request_address(tree, tvb, request)
    if request.kind == kRegisterCommand and not request.write and size >= kReadReplyBytes then
        add_not_looked_at(tree, tvb, 0, kReplyWordOffset - 1)
        local range = tvb(kReplyWordOffset, 2)
        local word = range:le_uint()
        tree:add_le(f.value, range)
        info = info .. ": register word " .. word_text(word) .. " = " .. word
        local reading = add_reading(tree, range, request.bank, request.reg, word)
        local name = register_name(request.bank, request.reg)
        if reading ~= "" then
            info = info .. " (" .. reading .. ")"
        elseif name then
            info = info .. " (" .. name .. ")"
        end
        add_not_looked_at(tree, tvb, kReadReplyBytes)
    elseif request.kind == kI2cCommand and request.i2c_read and request.count > 0 and size >= request.count then
        tree:add(f.i2c_data, tvb(0, request.count))
        info = info .. ": " .. request.count .. " data bytes"
        add_not_looked_at(tree, tvb, request.count)
    else
        add_not_looked_at(tree, tvb, 0)
        info = info .. ", not looked at"
    end
    return info
end

-- TCP -----------------------------------------------------------------------------------------

local function board_port(pinfo)
    local matched = pinfo.match_uint
    if matched ~= 0 and (matched == pinfo.dst_port or matched == pinfo.src_port) then return matched end
    local preferred = bravik.prefs.tcp_port
    if preferred ~= 0 and (preferred == pinfo.dst_port or preferred == pinfo.src_port) then return preferred end
    return math.min(pinfo.src_port, pinfo.dst_port)
end

function bravik.dissector(tvb, pinfo, tree)
    local length = tvb:len()
    if length == 0 then return 0 end
    pinfo.cols.protocol = "BRAVIK"
    local to_board = pinfo.dst_port == board_port(pinfo)
    -- The connection, named from the client's side (fields of other dissectors are not always
    -- filled in, so the TCP stream number is not used).
    local stream
    if to_board then
        stream = tostring(pinfo.src) .. ":" .. pinfo.src_port .. ">" .. tostring(pinfo.dst) .. ":" .. pinfo.dst_port
    else
        stream = tostring(pinfo.dst) .. ":" .. pinfo.dst_port .. ">" .. tostring(pinfo.src) .. ":" .. pinfo.src_port
    end
    -- Requests still waiting for their replies, and the latest request answered.
    local state = streams[stream]
    if not state then
        state = { pending = {}, answered = nil }
        streams[stream] = state
    end

    local infos = {}
    local offset = 0
    while offset < length do
        local remaining = length - offset
        if to_board then
            if remaining < kRequestSize then
                pinfo.desegment_offset = offset
                pinfo.desegment_len = kRequestSize - remaining
                break
            end
            local record = recorded_pdu(pinfo, true)
            local first_pass = record == nil
            if first_pass then record = { frame = pinfo.number } end
            local pdu = tvb:range(offset, kRequestSize):tvb()
            local subtree = tree:add(bravik, pdu)
            local info = dissect_request(pdu, subtree, record)
            subtree:set_text("Bravik: " .. info)
            if first_pass then
                remember_pdu(pinfo, record)
                table.insert(state.pending, record)
            end
            if record.reply_frame then subtree:add(f.response_in, record.reply_frame) end
            table.insert(infos, info)
            offset = offset + kRequestSize
        else
            -- A reply is everything that came, once the bytes that its request needs are in.
            local record = recorded_pdu(pinfo, false)
            local request
            if record then request = record.request else request = state.pending[1] end
            local needed = request and request.needed or 1
            if remaining < needed then
                pinfo.desegment_offset = offset
                pinfo.desegment_len = needed - remaining
                break
            end
            if record then
                recorded_pdu(pinfo, true)
            elseif request then
                record = { request = table.remove(state.pending, 1) }
                request.reply_frame = pinfo.number
                state.answered = request
                remember_pdu(pinfo, record)
            else
                record = { late_of = state.answered }
                remember_pdu(pinfo, record)
            end
            local pdu = tvb:range(offset):tvb()
            local subtree = tree:add(bravik, pdu)
            local info
            if record.request then
                info = dissect_reply(pdu, subtree, record.request)
            else
                info = dissect_late_bytes(pdu, subtree, record.late_of)
            end
            subtree:set_text("Bravik: " .. info)
            table.insert(infos, info)
            offset = length
        end
    end
    if #infos > 0 then pinfo.cols.info = table.concat(infos, "; ") end
    return length
end

-- Decode As on any TCP port, and the preferred port when one is set.
local tcp_table = DissectorTable.get("tcp.port")
tcp_table:add_for_decode_as(bravik)
local registered_port = 0

function bravik.prefs_changed()
    if registered_port ~= 0 then tcp_table:remove(registered_port, bravik) end
    registered_port = bravik.prefs.tcp_port
    if registered_port ~= 0 then tcp_table:add(registered_port, bravik) end
end
