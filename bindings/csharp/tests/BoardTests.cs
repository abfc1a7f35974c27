// Tests of Bravik.cs against the library and simulated boards of a build:
//   mono BoardTests.exe PATH/TO/bravik-board
// Each test starts the boards it needs on 127.0.0.1, each stopped by its process. Prints one line
// a test and exits 1 when any failed.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Json;
using System.Text.RegularExpressions;
using System.Threading;
using Bravik;

internal static class BoardTests
{
    private const int BoundMilliseconds = 20000;
    private static string _boardProgram;
    private static string _captures;

    private static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: BoardTests.exe PATH/TO/bravik-board PATH/TO/tests/module/captures");
            return 2;
        }
        _boardProgram = args[0];
        _captures = args[1];
        var tests = new Dictionary<string, Action>
        {
            { "revision", Revision },
            { "registers and settings reach their words", RegistersAndSettings },
            { "readings are their registers scaled", Readings },
            { "EEPROM and I2C round trips", EepromAndI2c },
            { "every network setting reads whole", NetworkSettings },
            { "a host name is looked up as IPv4", HostName },
            { "wrong arguments throw before any call", WrongArguments },
            { "failures name the function and free the slot", Failures },
            { "a late reply is never taken for the next call", LateReply },
            { "each module typed as its JSON, the same as bravik module --json", Modules },
            { "no module and an unknown one are errors", ModuleErrors },
            { "real captures read with every member of their JSON", RealCaptures },
            { "every module of the shared table gives its values", SharedTable },
        };
        var failed = new List<string>();
        foreach (var test in tests)
        {
            try
            {
                test.Value();
                Console.WriteLine("ok      " + test.Key);
            }
            catch (Exception error)
            {
                failed.Add(test.Key);
                Console.WriteLine("FAILED  " + test.Key + ": " + error);
            }
        }
        Console.WriteLine(failed.Count == 0 ? "all passed" : "failed: " + string.Join("; ", failed));
        return failed.Count == 0 ? 0 : 1;
    }

    private static void Revision()
    {
        Equal(0x1000u, Board.ApiRevision, "ApiRevision");
    }

    private static void RegistersAndSettings()
    {
        using (var simulator = new SimulatedBoard())
        using (var board = new Board("127.0.0.1", simulator.Port))
        {
            board.WriteRegister(15, 2047, 0xBEEF);
            Equal((ushort)0xBEEF, board.ReadRegister(15, 2047), "register 2047 of bank 15");
            Equal((ushort)0, board.ReadRegister(14, 2047), "register 2047 of bank 14");
            board.SetPortSetting(0xFFFE, 3);
            Equal((ushort)0xFFFE, board.ReadPortSetting(3), "port setting");
            board.SetPower(3300, 3);
            Equal((ushort)3300, board.ReadRegister(3, 53), "power");
            board.SetModuleVcc(5.0f, 4);
            Equal((ushort)5, board.ReadRegister(4, 53), "module supply");
            board.SetVccNoiseAmplitude(120, 3);
            Equal((ushort)120, board.ReadRegister(3, 57), "noise amplitude");
            board.SetVccNoiseFrequency(0x12345678, 3);
            Equal((ushort)0x1234, board.ReadRegister(3, 58), "noise frequency, high word");
            Equal((ushort)0x5678, board.ReadRegister(3, 59), "noise frequency, low word");
        }
    }

    private static void Readings()
    {
        using (var simulator = new SimulatedBoard())
        using (var board = new Board("127.0.0.1", simulator.Port))
        {
            board.SetPower(5000, 9);
            var volts = new Dictionary<int, Func<int, double>>
            {
                { 39, board.ReadVcc }, { 64, board.ReadVcc1 }, { 40, board.ReadVccTx }, { 41, board.ReadVccRx },
            };
            var unscaled = new Dictionary<int, Func<int, double>>
            {
                { 36, board.ReadCurrentSense }, { 65, board.ReadCurrentVcc1 }, { 37, board.ReadCurrentVccTx },
                { 38, board.ReadCurrentVccRx }, { 16, board.ReadTemperature },
            };
            foreach (var reading in volts) Near(board.ReadRegister(9, reading.Key) / 256.0, reading.Value(9), 1 / 256.0, "register " + reading.Key);
            // The temperature may step by a count between the two reads.
            foreach (var reading in unscaled) Near(board.ReadRegister(9, reading.Key), reading.Value(9), 1, "register " + reading.Key);
            Near(5.0, board.ReadVcc(9), 1 / 256.0, "VCC with 5000 mV");
            Equal(0.0, board.ReadVcc(2), "VCC of a bank without supply");
        }
    }

    private static void EepromAndI2c()
    {
        using (var simulator = new SimulatedBoard())
        using (var board = new Board("127.0.0.1", simulator.Port))
        {
            board.WriteEeprom(0x100, 0x5A, 2);
            Equal((byte)0x5A, board.ReadEeprom(0x100, 2), "EEPROM of bank 2");
            Equal((byte)0xFF, board.ReadEeprom(0x100, 3), "EEPROM of bank 3");
            // 200 bytes: four segments on the wire. Prefix = start offset, header = device (the
            // simulated SFP's memory, writable throughout).
            byte[] data = Enumerable.Range(7, 200).Select(value => (byte)value).ToArray();
            board.I2cWrite(0x20, 0xA0, data);
            Sequence(data, board.I2cRead(0x20, 0xA0, data.Length), "I2C read back");
            Sequence(data.Skip(100).Take(3).ToArray(), board.I2cRead(0x20 + 100, 0xA0, 3), "I2C read from an offset");
            Sequence(new byte[0], board.I2cRead(0, 0xA0, 0), "I2C read of no bytes");
        }
    }

    private static void NetworkSettings()
    {
        using (var simulator = new SimulatedBoard())
        using (var board = new Board("127.0.0.1", simulator.Port))
        {
            Equal("192.168.1.100", board.ReadIpAddress(), "default address");
            Equal("255.255.255.0", board.ReadSubnetMask(), "default mask");
            Equal("192.168.1.1", board.ReadGateway(), "default gateway");
            // Texts of 15 characters, one more than the library's readers can give with their 0 byte.
            board.SetIpAddress("192.168.178.100");
            board.SetSubnetMask("255.255.255.128");
            board.SetGateway("192.168.178.254");
            Equal("192.168.178.100", board.ReadIpAddress(), "address");
            Equal("255.255.255.128", board.ReadSubnetMask(), "mask");
            Equal("192.168.178.254", board.ReadGateway(), "gateway");
        }
    }

    private static void HostName()
    {
        using (var simulator = new SimulatedBoard())
        using (var board = new Board("localhost", simulator.Port))
        {
            Equal((ushort)0, board.ReadPortSetting(), "port setting through localhost");
        }
    }

    private static void WrongArguments()
    {
        // A listener that no call should reach: every case is refused before.
        var listener = new TcpListener(IPAddress.Loopback, 0);
        listener.Start();
        try
        {
            using (var board = new Board("127.0.0.1", ((IPEndPoint)listener.LocalEndpoint).Port))
            {
                var cases = new Dictionary<string, Action>
                {
                    { "bank 16", () => board.ReadVcc(16) },
                    { "bank -1", () => board.SetPower(1, -1) },
                    { "register 2048", () => board.ReadRegister(0, 2048) },
                    { "module supply 3.3", () => board.SetModuleVcc(3.3f) },
                    { "module supply NaN", () => board.SetModuleVcc(float.NaN) },
                    { "I2C count 256", () => board.I2cRead(0, 0xA0, 256) },
                    { "I2C data of 256 bytes", () => board.I2cWrite(0, 0xA0, new byte[256]) },
                    { "address of three fields", () => board.SetIpAddress("10.0.1") },
                    { "address octet 256", () => board.SetGateway("10.0.0.256") },
                };
                foreach (var wrong in cases)
                {
                    Throws<ArgumentException>(wrong.Value, wrong.Key);
                }
                Throws<ArgumentOutOfRangeException>(() => new Board("127.0.0.1", 0), "port 0");
                Throws<ArgumentOutOfRangeException>(() => new Board("127.0.0.1", 1, 1024), "slot 1024");
                Throws<ArgumentException>(() => new Board("127.0.0.1", 1, board.Slot), "a slot held by another Board");
                using (var accepted = listener.AcceptTcpClient())
                {
                    accepted.ReceiveTimeout = 200;
                    var buffer = new byte[256];
                    try
                    {
                        int received = accepted.GetStream().Read(buffer, 0, buffer.Length);
                        Equal(0, received, "bytes sent to the board");
                    }
                    catch (System.IO.IOException)
                    {
                        // Nothing arrived within the wait: as it should be.
                    }
                }
            }
        }
        finally
        {
            listener.Stop();
        }
    }

    private static void Failures()
    {
        // Bound but not listening: connecting is refused.
        var unused = new Socket(AddressFamily.InterNetwork, SocketType.Stream, ProtocolType.Tcp);
        unused.Bind(new IPEndPoint(IPAddress.Loopback, 0));
        try
        {
            var refused = Throws<BravikException>(() => new Board("127.0.0.1", ((IPEndPoint)unused.LocalEndPoint).Port, 5), "refused");
            Equal("Connect", refused.Operation, "operation of a refused connection");
            Equal(5, refused.Slot, "slot of a refused connection");
        }
        finally
        {
            unused.Close();
        }
        var simulator = new SimulatedBoard();
        using (var again = new Board("127.0.0.1", simulator.Port, 5))
        {
            Equal(5, again.Slot, "slot 5 connects after the refused attempt");
            simulator.Dispose();
            var lost = Throws<BravikException>(() => again.ReadVcc(), "a lost board");
            Equal("Get_VCC", lost.Operation, "operation on a lost board");
            if (!lost.Message.StartsWith("Get_VCC failed on slot 5", StringComparison.Ordinal)) throw new Exception(lost.Message);
            // The next call reconnects first: to a board that is gone, which fails as Connect.
            Equal("Connect", Throws<BravikException>(() => again.ReadSubnetMask(), "reconnect to a lost board").Operation,
                  "operation of the reconnection");
        }
        using (var another = new SimulatedBoard())
        {
            var disposed = new Board("127.0.0.1", another.Port);
            disposed.Dispose();
            Throws<BravikException>(() => disposed.ReadEeprom(0), "a disposed board");
        }
    }

    private static void LateReply()
    {
        using (var fake = new LateReplyBoard())
        using (var board = new Board("127.0.0.1", fake.Port))
        {
            Throws<BravikException>(() => board.ReadRegister(0, 1), "the unanswered read");
            Equal(LateReplyBoard.FreshWord, board.ReadRegister(0, 1), "the next read");
        }
    }

    // -- Helpers ------------------------------------------------------------------------------

    private static void Modules()
    {
        var kinds = new[] { Tuple.Create("sfp", "sff-8472", 512, 1), Tuple.Create("sfp-external", "sff-8472", 512, 1),
                            Tuple.Create("qsfp28", "sff-8636", 640, 4),
                            Tuple.Create("qsfp-dd", "cmis", 768, 8) };
        foreach (var kind in kinds)
        {
            ModuleInfo live;
            using (var simulator = new SimulatedBoard("--module " + kind.Item1))
            using (var board = new Board("127.0.0.1", simulator.Port))
            {
                board.SetPower(3300);  // the module's supply follows bank 0
                live = board.Module();
            }
            Equal(kind.Item2, live.Type, kind.Item1 + " type");
            Equal(kind.Item3, live.Image.Length, kind.Item1 + " image size");
            Equal(kind.Item4, live.Lanes.Length, kind.Item1 + " lanes");
            Equal(true, live.ChecksumsOk, kind.Item1 + " checksums");
            Equal(false, string.IsNullOrEmpty(live.VendorName), kind.Item1 + " vendor name");
            Near(3.3, live.SupplyV.Value, 0.05, kind.Item1 + " supply");
            Equal(true, live.Lanes[0].TxBiasMa.HasValue, kind.Item1 + " lane 1 bias");

            // The image served back decodes to the same JSON here and in the CLI.
            string path = System.IO.Path.GetTempFileName();
            try
            {
                System.IO.File.WriteAllBytes(path, live.Image);
                using (var served = new SimulatedBoard("--module-image " + path))
                {
                    ModuleInfo again;
                    using (var board = new Board("127.0.0.1", served.Port))
                    {
                        board.SetPower(3300);  // a dump answers whatever the supply; unpowered it shows no values
                        again = board.Module();
                    }
                    Sequence(live.Image, again.Image, kind.Item1 + " image served back");
                    // The same decode of the same read, with the read's members, as the CLI's.
                    Equal(again.Json, CliModuleJson(served.Port), kind.Item1 + " JSON of bravik module --json");
                }
            }
            finally
            {
                System.IO.File.Delete(path);
            }
        }
    }

    // The decoder's JSON of real modules (tests/module/captures) read by the serializer: nested
    // objects, lists, the checksums by name, nulls.
    private static void RealCaptures()
    {
        ModuleInfo qsfp = ModuleInfo.Decode(System.IO.File.ReadAllBytes(
            System.IO.Path.Combine(_captures, "qsfp28-fs-qsfp28-ir4-100g.bin")));
        ModuleFields fields = qsfp.Fields;
        Equal("sff-8636-640", fields.Layout, "layout");
        Equal("QSFP28", fields.Description, "description");
        Equal("LC", fields.ConnectorName, "connector name");
        Equal(4, fields.LaneCount, "lane count");
        Equal(true, fields.Checksums["base"] && fields.Checksums["extended"], "checksums by name");
        Equal(2, fields.Checksums.Count, "two checksums");
        Near(1302.35, fields.WavelengthNm.Value, 1e-9, "wavelength");
        Near(34.432, fields.Diagnostics.Lanes[0].TxBiasMa.Value, 1e-9, "lane 1 bias");
        Near(75.0, fields.Thresholds.TxBiasMa.HighAlarm, 1e-9, "bias high alarm");
        Near(4.5, fields.Thresholds.TxPowerDbm.HighAlarm, 1e-9, "tx power high alarm in dBm");
        Equal("1310 nm DFB", fields.DeviceTechnology.Transmitter, "transmitter");
        Near(3.5, fields.Power.MaxPowerW.Value, 1e-9, "maximum power");
        Equal(4, fields.LaneStatus.Length, "lane status");
        Equal(false, fields.LaneStatus[0].RxLos, "lane 1 rx LOS");
        Equal(0, fields.MissingPages.Length, "no missing pages");
        Equal(null, fields.Calibration, "no calibration member");

        ModuleFields cmis = ModuleInfo.Decode(System.IO.File.ReadAllBytes(
            System.IO.Path.Combine(_captures, "cmis-hisense-def8504-2c02.bin"))).Fields;
        Equal("ready", cmis.ModuleState, "module state");
        Equal("5.2", cmis.CmisRevision, "CMIS revision");
        Equal("0.5", cmis.Firmware.Active, "active firmware");
        Equal(null, cmis.Firmware.Inactive, "inactive firmware without page 01h");
        Equal(1, cmis.Applications.Length, "applications");
        Equal(4, cmis.Applications[0].HostLaneCount, "host lanes");
        Equal(null, cmis.WavelengthNm, "no wavelength without page 01h");
    }

    private static void ModuleErrors()
    {
        using (var simulator = new SimulatedBoard("--module none"))
        using (var board = new Board("127.0.0.1", simulator.Port))
        {
            var error = Throws<BravikException>(() => board.Module(), "no module");
            Equal("reading the module failed on slot " + board.Slot + ": no module answers at device 0xA0 (module supply off: VCC 0.00 V)",
                  error.Message, "message");
        }
        var image = new byte[256];
        image[0] = 0x42;
        ModuleInfo unknown = ModuleInfo.Decode(image);
        Equal("unsupported module type 0x42", unknown.Error, "unknown identifier");
        Equal(66, unknown.Identifier, "its identifier");
        Equal("empty image", ModuleInfo.Decode(new byte[0]).Error, "empty image");
    }

    // testing/data/module_reads.json, which the CLI, Python and the exporter read too.
    [DataContract]
    private sealed class ModuleTable
    {
        [DataMember(Name = "modules")] public ModuleEntry[] Modules = null;
    }

    [DataContract]
    private sealed class LeftSelected
    {
        [DataMember(Name = "offset")] public byte Offset = 0;
        [DataMember(Name = "bytes")] public byte[] Bytes = null;
    }

    [DataContract]
    private sealed class ModuleEntry
    {
        [DataMember(Name = "name")] public string Name = null;
        [DataMember(Name = "module")] public string Module = null;
        [DataMember(Name = "supply_millivolts")] public ushort SupplyMillivolts = 0;
        [DataMember(Name = "left_selected")] public LeftSelected Left = null;
        [DataMember(Name = "type")] public string Type = null;
        [DataMember(Name = "part_number")] public string PartNumber = null;
        [DataMember(Name = "serial_number")] public string SerialNumber = null;
        [DataMember(Name = "lane_count")] public int LaneCount = 0;
        [DataMember(Name = "image_bytes")] public int ImageBytes = 0;
        [DataMember(Name = "missing_pages")] public byte[] MissingPages = null;
        [DataMember(Name = "powered")] public bool Powered = false;
        [DataMember(Name = "supply_v")] public double? SupplyV = null;
    }

    private static void SharedTable()
    {
        string path = Environment.GetEnvironmentVariable("BRAVIK_MODULE_TABLE");
        if (string.IsNullOrEmpty(path)) throw new Exception("BRAVIK_MODULE_TABLE names no table of modules");
        ModuleTable table;
        using (var file = System.IO.File.OpenRead(path))
            table = (ModuleTable)new DataContractJsonSerializer(typeof(ModuleTable)).ReadObject(file);
        foreach (ModuleEntry entry in table.Modules)
        {
            ModuleInfo found;
            byte[] selected;
            using (var simulator = new SimulatedBoard("--module " + entry.Module))
            using (var board = new Board("127.0.0.1", simulator.Port))
            {
                board.SetPower(entry.SupplyMillivolts);
                if (entry.Left != null) board.I2cWrite(entry.Left.Offset, ModuleInfo.MemoryDevice, entry.Left.Bytes);
                found = board.Module();
                selected = board.I2cRead(127, ModuleInfo.MemoryDevice, 1);
            }
            Equal(entry.Type, found.Type, entry.Name + " type");
            Equal(entry.PartNumber, found.PartNumber, entry.Name + " part number");
            Equal(entry.SerialNumber, found.SerialNumber, entry.Name + " serial number");
            Equal(entry.ImageBytes, found.Image.Length, entry.Name + " image size");
            Sequence(entry.MissingPages, found.MissingPages, entry.Name + " missing pages");
            Equal((bool?)entry.Powered, found.Powered, entry.Name + " powered");
            Equal(true, found.ChecksumsOk, entry.Name + " checksums");
            Equal((byte)0, selected[0], entry.Name + " page 00h selected again");
            Equal(entry.LaneCount, found.Lanes.Length, entry.Name + " lanes");
            if (entry.SupplyV.HasValue)
            {
                Near(entry.SupplyV.Value, found.SupplyV.Value, 0.05, entry.Name + " supply");
            }
            else
            {
                Equal(false, found.SupplyV.HasValue, entry.Name + " no supply reading");
                Equal(false, found.Lanes.Any(lane => lane.TxBiasMa.HasValue), entry.Name + " no lane values");
            }
        }
    }

    // bravik (beside bravik-board) module --json on the board at port.
    private static string CliModuleJson(int port)
    {
        string bravik = System.IO.Path.Combine(System.IO.Path.GetDirectoryName(_boardProgram), "bravik");
        var start = new ProcessStartInfo(bravik, "--board 127.0.0.1:" + port + " module --json")
        {
            UseShellExecute = false,
            RedirectStandardOutput = true,
        };
        using (var process = Process.Start(start))
        {
            var output = process.StandardOutput.ReadToEndAsync();
            if (!process.WaitForExit(BoundMilliseconds)) throw new Exception("bravik module --json did not end");
            Equal(0, process.ExitCode, "bravik module --json exit code");
            return output.Result.TrimEnd('\n');
        }
    }

    private static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new Exception(what + ": expected " + expected + ", got " + actual);
    }

    private static void Near(double expected, double actual, double tolerance, string what)
    {
        if (Math.Abs(expected - actual) > tolerance) throw new Exception(what + ": expected " + expected + ", got " + actual);
    }

    private static void Sequence(byte[] expected, byte[] actual, string what)
    {
        if (!expected.SequenceEqual(actual))
            throw new Exception(what + ": expected " + BitConverter.ToString(expected) + ", got " + BitConverter.ToString(actual));
    }

    private static T Throws<T>(Action action, string what) where T : Exception
    {
        try
        {
            action();
        }
        catch (T expected)
        {
            return expected;
        }
        throw new Exception(what + ": no " + typeof(T).Name);
    }

    /// <summary>A bravik-board process on a port of its own choosing.</summary>
    private sealed class SimulatedBoard : IDisposable
    {
        private readonly Process _process;

        public SimulatedBoard(string flags = "")
        {
            var start = new ProcessStartInfo(_boardProgram, "--port 0 " + flags)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardInput = true,
            };
            _process = Process.Start(start);
            var line = _process.StandardOutput.ReadLineAsync();
            if (!line.Wait(BoundMilliseconds)) throw new Exception("bravik-board did not report its port");
            var match = Regex.Match(line.Result ?? "", @"^listening on 127\.0\.0\.1:(\d+)$");
            if (!match.Success) throw new Exception("bravik-board said: " + line.Result);
            Port = int.Parse(match.Groups[1].Value);
        }

        public int Port { get; }

        public void Dispose()
        {
            if (_process.HasExited) return;
            _process.Kill();
            _process.WaitForExit(BoundMilliseconds);
        }
    }

    /// <summary>A board that leaves the first request of its first connection unanswered and
    /// answers the second one on that connection with the reply the first would have had:
    /// a reply that arrives late. Every later connection gets FreshWord.</summary>
    private sealed class LateReplyBoard : IDisposable
    {
        public const ushort StaleWord = 0x5151;
        public const ushort FreshWord = 0x0F0F;
        private const int FrameBytes = 256;
        private readonly TcpListener _listener = new TcpListener(IPAddress.Loopback, 0);
        private readonly Thread _thread;

        public LateReplyBoard()
        {
            _listener.Start();
            Port = ((IPEndPoint)_listener.LocalEndpoint).Port;
            _thread = new Thread(Serve) { IsBackground = true };
            _thread.Start();
        }

        public int Port { get; }

        public void Dispose()
        {
            _listener.Stop();
            _thread.Join(BoundMilliseconds);
        }

        private void Serve()
        {
            try
            {
                for (bool first = true; ; first = false)
                {
                    using (var client = _listener.AcceptTcpClient())
                    {
                        var stream = client.GetStream();
                        var frame = new byte[FrameBytes];
                        if (first && !ReadFrame(stream, frame)) continue;
                        while (ReadFrame(stream, frame))
                        {
                            ushort word = first ? StaleWord : FreshWord;
                            stream.Write(new byte[] { 0xF0, (byte)word, (byte)(word >> 8) }, 0, 3);
                        }
                    }
                }
            }
            catch (SocketException)
            {
                // The listener was stopped.
            }
            catch (InvalidOperationException)
            {
            }
        }

        private static bool ReadFrame(NetworkStream stream, byte[] frame)
        {
            int filled = 0;
            try
            {
                while (filled < frame.Length)
                {
                    int received = stream.Read(frame, filled, frame.Length - filled);
                    if (received == 0) return false;
                    filled += received;
                }
            }
            catch (System.IO.IOException)
            {
                return false;
            }
            return true;
        }
    }
}
