// Bravik for C#: the 29 functions of Bravik.dll (libBravik.so.1 on Linux) through P/Invoke, and a
// small Board class over one connection slot; Board.Module() reads the pluggable module through
// the board's I2C bus and decodes it with BravikModule.dll (libBravikModule.so.1). One file, C# 7.3
// (.NET Framework 4.5 and later), nothing but the base class library (System.Runtime.Serialization
// reads the decoder's JSON). Build for x64: the libraries are 64-bit only.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Runtime.InteropServices;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Json;
using System.Text;

namespace Bravik
{
    /// <summary>
    /// The file that the runtime loads for each native library of the binding, in one place.
    /// DllImport names a library without its file name: on Windows the runtime loads NAME.dll.
    /// On Linux, Mono and .NET look for libNAME.so, the link that only the development package
    /// installs, while the runtime package installs libNAME.so.MAJOR. Under Mono,
    /// <see cref="Resolve"/> maps each name to that file; Board calls it before its first call
    /// into a library. A program that calls <see cref="Native"/> without Board calls it first,
    /// from a method that does not itself call Native (the runtime looks a library up as it
    /// compiles the method that calls it).
    /// </summary>
    public static class NativeLibraries
    {
        /// <summary>The major version in the file names of the libraries on Linux.</summary>
        public const int Major = 1;

        // The DllImport names of the binding's libraries.
        private static readonly string[] Names = { Native.Library, NativeModule.Library };

        private static readonly object ResolveLock = new object();
        private static bool _resolved;

        /// <summary>The file that the runtime loads for the library <paramref name="name"/> on
        /// this system: Bravik.dll on Windows, libBravik.so.1 on Linux.</summary>
        public static string FileName(string name)
        {
            return IsWindows ? name + ".dll" : "lib" + name + ".so." + Major;
        }

        /// <summary>Makes every library of the binding load from its file (<see cref="FileName"/>).
        /// Does nothing on Windows, where the name is the file, and outside Mono. Safe to call
        /// more than once and from any thread.</summary>
        public static void Resolve()
        {
            lock (ResolveLock)
            {
                if (_resolved) return;
                _resolved = true;
                if (IsWindows || Type.GetType("Mono.Runtime") == null) return;
                try
                {
                    foreach (string name in Names) mono_dllmap_insert(IntPtr.Zero, name, null, FileName(name), null);
                }
                catch (EntryPointNotFoundException)
                {
                    // A host that embeds Mono without exporting it: the default lookup stays.
                }
                catch (DllNotFoundException)
                {
                }
            }
        }

        private static bool IsWindows => Environment.OSVersion.Platform == PlatformID.Win32NT;

        // Mono's own table of library names (the <dllmap> of its configuration files), in the
        // runtime's process. A null assembly makes the entry hold for every assembly.
        [DllImport("__Internal", CharSet = CharSet.Ansi)]
        private static extern void mono_dllmap_insert(IntPtr assembly, string dll, string func, string targetDll,
                                                      string targetFunc);
    }

    /// <summary>The exported functions, one to one, with the types of Bravik.h. Every byte result
    /// is 1 for success and 0 for failure; GetAPIRev returns the interface revision.</summary>
    public static class Native
    {
        /// <summary>The library's name for DllImport: Bravik.dll on Windows, libBravik.so.1 on
        /// Linux (<see cref="NativeLibraries.FileName"/>).</summary>
        public const string Library = "Bravik";

        // Connection slots
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Connect(ushort connIndex, byte[] ipText, ushort tcpPort);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Disconnect(ushort connIndex);

        // Register access: isWrite 0 reads into data, nonzero writes data
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte AccessBoardRegister(ushort connIndex, ushort isWrite, ushort bank, ushort reg, ref ushort data);

        // Readings: voltages in volts, currents and temperature unscaled
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Get_VCC(ushort connIndex, byte bank, out double voltage);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Get_VCC1(ushort connIndex, byte bank, out double voltage);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Get_VCCTX(ushort connIndex, byte bank, out double voltage);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Get_VCCRX(ushort connIndex, byte bank, out double voltage);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte GetCurrent_sens(ushort connIndex, byte bank, out double current);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte GetCurrent_sens_VCC1(ushort connIndex, byte bank, out double current);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte GetCurrent_sens_VCCTX(ushort connIndex, byte bank, out double current);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte GetCurrent_sens_VCCRX(ushort connIndex, byte bank, out double current);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Get_temperature(ushort connIndex, byte bank, out double temperature);

        // Revision, settings and EEPROM
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint GetAPIRev();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte SetPort(ushort connIndex, byte bank, ushort port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte GetPort(ushort connIndex, byte bank, out ushort port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte SetPower(ushort connIndex, byte bank, ushort power);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Set_Module_VCC(ushort connIndex, byte bank, float moduleVcc);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Set_VCC_noise_amplitude(ushort connIndex, byte bank, ushort noiseAmplitude);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte Set_VCC_noise_frequency(ushort connIndex, byte bank, uint noiseFrequency);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte EEPROM_Read(ushort connIndex, byte bank, ushort eepromAddress, out byte eepromByte);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte EEPROM_Write(ushort connIndex, byte bank, ushort eepromAddress, byte eepromByte);

        // I2C transfers: readBuffer must hold byteCount bytes; writeData holds byteCount bytes
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte I2C_Read(ushort connIndex, byte prefixByte, byte headerByte, byte byteCount,
                                           [Out] byte[] readBuffer, byte openingByte, byte closingByte);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte I2C_Write(ushort connIndex, byte prefixByte, byte headerByte, [In] byte[] writeData,
                                            byte byteCount, byte openingByte, byte closingByte);

        // Board network settings (data stored on the board): ASCII text ending in a 0 byte
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte ChangeIPConfiguration(ushort connIndex, byte[] addressText);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte SetEthIPMask(ushort connIndex, byte[] addressText);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte SetEthIPGateway(ushort connIndex, byte[] addressText);

        // The readers write at most 15 bytes: a text of 16 with its 0 byte (255.255.255.128) gives 0.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
        public static extern byte readIPConfiguration(ushort connIndex, StringBuilder addressBuffer);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
        public static extern byte readIPMask(ushort connIndex, StringBuilder addressBuffer);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
        public static extern byte readGateway(ushort connIndex, StringBuilder addressBuffer);

        /// <summary>ASCII text with its terminating 0 byte, for the text arguments.</summary>
        public static byte[] Ascii(string text)
        {
            return Encoding.ASCII.GetBytes(text + "\0");
        }
    }

    /// <summary>The functions of the module decoder, BravikModule.dll (libBravikModule.so on Linux), with
    /// the types of BravikModule.h.</summary>
    public static class NativeModule
    {
        public const string Library = "BravikModule";

        /// <summary>The upper pages to read after the first 256 bytes (their count, -1 for an identifier it
        /// does not know), and whether the SFF-8472 diagnostics memory follows.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int BravikModule_PlanRead([In] byte[] firstBytes, uint length, [Out] byte[] pages, uint capacity,
                                                       out byte readDiagnostics);

        /// <summary>The image's JSON into json (capacity bytes); returns its length, capacity or more when the
        /// buffer is too small.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint BravikModule_Decode([In] byte[] image, uint length, [Out] byte[] json, uint capacity);

        /// <summary>As BravikModule_Decode, with what a read found: the pages it lacks and whether the module
        /// is powered (0 or 1).</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint BravikModule_DecodeRead([In] byte[] image, uint length, [In] byte[] missingPages,
                                                          uint missingCount, byte powered, [Out] byte[] json, uint capacity);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr BravikModule_Version();

        /// <summary>The module's image read through the board on connIndex (BravikModule.h has the steps):
        /// 0 whole, 1 partial (missingPages named), -1 failed, -2 refused; the message says why.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int BravikModule_ReadImage(ushort connIndex, byte memoryDevice, byte diagnosticsDevice, byte supplyBank,
                                                        [Out] byte[] image, uint capacity, out uint length,
                                                        [Out] byte[] missingPages, out uint missingCount, out byte powered,
                                                        [Out] byte[] message, uint messageCapacity);

        /// <summary>The live values of an image read again in place: 0 refreshed, -1 failed (the image as
        /// it was), -2 refused.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int BravikModule_ReadDiagnostics(ushort connIndex, byte memoryDevice, byte diagnosticsDevice,
                                                              byte supplyBank, [In][Out] byte[] liveImage, uint length,
                                                              out byte powered, [Out] byte[] message, uint messageCapacity);
    }

    /// <summary>A library function gave 0. <see cref="Operation"/> names it.</summary>
    public sealed class BravikException : Exception
    {
        public BravikException(string operation, string detail, int slot)
            : base(operation + " failed" + (slot >= 0 ? " on slot " + slot : "") + (detail.Length > 0 ? ": " + detail : ""))
        {
            Operation = operation;
            Slot = slot;
        }

        /// <summary>The library function that failed, such as "Get_VCC".</summary>
        public string Operation { get; }

        /// <summary>The connection slot it used, or -1.</summary>
        public int Slot { get; }
    }

    /// <summary>
    /// A board at host:port over a connection slot of its own, connected by the constructor and
    /// disconnected by Dispose. Values come as return values; a failed call throws
    /// BravikException naming the library function; an argument out of range throws
    /// ArgumentOutOfRangeException before anything is sent. After a call that failed at the
    /// board, the slot is connected again before its next exchange, so that a reply arriving
    /// late for the failed call is never taken as the reply to a later one.
    /// </summary>
    public sealed class Board : IDisposable
    {
        public const int SlotCount = 1024;
        public const int BankCount = 16;
        public const int RegisterCount = 2048;
        public const int I2cMaxBytes = 255;

        // Network settings in bank 0: the register of octets 1 and 2, then that of octets 3 and 4.
        private static readonly ushort[] AddressRegisters = { 4, 3 };
        private static readonly ushort[] MaskRegisters = { 6, 5 };
        private static readonly ushort[] GatewayRegisters = { 8, 7 };

        // Slots held by Board objects of this process: the library has one table of slots.
        private static readonly HashSet<int> SlotsInUse = new HashSet<int>();

        // Before the first Board is made, and so before its methods, with their calls into the
        // library, are compiled.
        static Board()
        {
            NativeLibraries.Resolve();
        }

        private readonly byte[] _ipText;
        private int _slot = -1;
        private bool _reconnectFirst;

        /// <summary>Connects to host (dotted IPv4 text or a host name, looked up as IPv4) and port
        /// in the lowest free slot, or in <paramref name="slot"/> (0 to 1023).</summary>
        public Board(string host, int port, int slot = -1)
        {
            if (host == null) throw new ArgumentNullException(nameof(host));
            if (port < 1 || port > ushort.MaxValue) throw new ArgumentOutOfRangeException(nameof(port), port, "1 to 65535");
            if (slot < -1 || slot >= SlotCount) throw new ArgumentOutOfRangeException(nameof(slot), slot, "0 to 1023");
            Host = host;
            Port = port;
            _ipText = Native.Ascii(Ipv4TextOf(host));
            int reserved = Reserve(slot);
            if (!Open(reserved))
            {
                Release(reserved);
                throw new BravikException(nameof(Native.Connect), "cannot reach " + host + ":" + port, reserved);
            }
            _slot = reserved;
        }

        public string Host { get; }
        public int Port { get; }

        /// <summary>The slot held while connected, else -1.</summary>
        public int Slot => _slot;

        /// <summary>The interface revision of the library, 0x1000 for version 1.0. Needs no board.</summary>
        public static uint ApiRevision
        {
            get
            {
                // A static member runs before the class is set up: the call into the library is
                // in a method of its own, compiled only once the names are resolved.
                NativeLibraries.Resolve();
                return ReadApiRevision();
            }
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        private static uint ReadApiRevision()
        {
            return Native.GetAPIRev();
        }

        public void Dispose()
        {
            int slot = _slot;
            if (slot < 0) return;
            _slot = -1;
            Native.Disconnect((ushort)slot);
            Release(slot);
        }

        // Registers

        public ushort ReadRegister(int bank, int register)
        {
            ushort checkedBank = Bank(bank);
            ushort checkedRegister = Register(register);
            ushort word = 0;
            Check(Native.AccessBoardRegister(Ready(nameof(Native.AccessBoardRegister)), 0, checkedBank, checkedRegister, ref word),
                  nameof(Native.AccessBoardRegister), "reading register " + register + " of bank " + bank);
            return word;
        }

        public void WriteRegister(int bank, int register, ushort value)
        {
            ushort checkedBank = Bank(bank);
            ushort checkedRegister = Register(register);
            ushort word = value;
            Check(Native.AccessBoardRegister(Ready(nameof(Native.AccessBoardRegister)), 1, checkedBank, checkedRegister, ref word),
                  nameof(Native.AccessBoardRegister), "writing register " + register + " of bank " + bank);
        }

        // Readings: volts for the rails, the board's own units for currents and temperature

        public double ReadVcc(int bank = 0) { return Reading(Native.Get_VCC, nameof(Native.Get_VCC), bank); }
        public double ReadVcc1(int bank = 0) { return Reading(Native.Get_VCC1, nameof(Native.Get_VCC1), bank); }
        public double ReadVccTx(int bank = 0) { return Reading(Native.Get_VCCTX, nameof(Native.Get_VCCTX), bank); }
        public double ReadVccRx(int bank = 0) { return Reading(Native.Get_VCCRX, nameof(Native.Get_VCCRX), bank); }
        public double ReadCurrentSense(int bank = 0) { return Reading(Native.GetCurrent_sens, nameof(Native.GetCurrent_sens), bank); }
        public double ReadCurrentVcc1(int bank = 0) { return Reading(Native.GetCurrent_sens_VCC1, nameof(Native.GetCurrent_sens_VCC1), bank); }
        public double ReadCurrentVccTx(int bank = 0) { return Reading(Native.GetCurrent_sens_VCCTX, nameof(Native.GetCurrent_sens_VCCTX), bank); }
        public double ReadCurrentVccRx(int bank = 0) { return Reading(Native.GetCurrent_sens_VCCRX, nameof(Native.GetCurrent_sens_VCCRX), bank); }
        public double ReadTemperature(int bank = 0) { return Reading(Native.Get_temperature, nameof(Native.Get_temperature), bank); }

        // Settings

        public ushort ReadPortSetting(int bank = 0)
        {
            byte checkedBank = Bank(bank);
            ushort port;
            Check(Native.GetPort(Ready(nameof(Native.GetPort)), checkedBank, out port), nameof(Native.GetPort), "reading bank " + bank);
            return port;
        }

        public void SetPortSetting(ushort value, int bank = 0)
        {
            byte checkedBank = Bank(bank);
            Check(Native.SetPort(Ready(nameof(Native.SetPort)), checkedBank, value), nameof(Native.SetPort), "writing bank " + bank);
        }

        /// <summary>Writes the module supply setting word (register 53).</summary>
        public void SetPower(ushort value, int bank = 0)
        {
            byte checkedBank = Bank(bank);
            Check(Native.SetPower(Ready(nameof(Native.SetPower)), checkedBank, value), nameof(Native.SetPower), "writing bank " + bank);
        }

        /// <summary>Writes the module supply setting from a whole number 0 to 65535, without a
        /// scale (5.0 writes 5); a fraction would be dropped by the library, so it is refused.</summary>
        public void SetModuleVcc(float value, int bank = 0)
        {
            byte checkedBank = Bank(bank);
            if (float.IsNaN(value) || value != Math.Floor(value) || value < 0 || value > ushort.MaxValue)
                throw new ArgumentOutOfRangeException(nameof(value), value, "a whole number from 0 to 65535");
            Check(Native.Set_Module_VCC(Ready(nameof(Native.Set_Module_VCC)), checkedBank, value), nameof(Native.Set_Module_VCC), "writing bank " + bank);
        }

        public void SetVccNoiseAmplitude(ushort value, int bank = 0)
        {
            byte checkedBank = Bank(bank);
            Check(Native.Set_VCC_noise_amplitude(Ready(nameof(Native.Set_VCC_noise_amplitude)), checkedBank, value),
                  nameof(Native.Set_VCC_noise_amplitude), "writing bank " + bank);
        }

        public void SetVccNoiseFrequency(uint value, int bank = 0)
        {
            byte checkedBank = Bank(bank);
            Check(Native.Set_VCC_noise_frequency(Ready(nameof(Native.Set_VCC_noise_frequency)), checkedBank, value),
                  nameof(Native.Set_VCC_noise_frequency), "writing bank " + bank);
        }

        // EEPROM

        public byte ReadEeprom(ushort address, int bank = 0)
        {
            byte checkedBank = Bank(bank);
            byte value;
            Check(Native.EEPROM_Read(Ready(nameof(Native.EEPROM_Read)), checkedBank, address, out value),
                  nameof(Native.EEPROM_Read), "reading address " + address + " of bank " + bank);
            return value;
        }

        public void WriteEeprom(ushort address, byte value, int bank = 0)
        {
            byte checkedBank = Bank(bank);
            Check(Native.EEPROM_Write(Ready(nameof(Native.EEPROM_Write)), checkedBank, address, value),
                  nameof(Native.EEPROM_Write), "writing address " + address + " of bank " + bank);
        }

        // I2C: the caller bytes in the order of I2C_Read and I2C_Write. The board gives them their
        // meaning (on the simulated board: prefix = start offset, header = device address,
        // opening and closing = start and stop).

        public byte[] I2cRead(byte prefix, byte header, int count, byte opening = 1, byte closing = 1)
        {
            if (count < 0 || count > I2cMaxBytes) throw new ArgumentOutOfRangeException(nameof(count), count, "0 to 255");
            var data = new byte[Math.Max(count, 1)];
            Check(Native.I2C_Read(Ready(nameof(Native.I2C_Read)), prefix, header, (byte)count, data, opening, closing),
                  nameof(Native.I2C_Read), "reading " + count + " bytes");
            Array.Resize(ref data, count);
            return data;
        }

        public void I2cWrite(byte prefix, byte header, byte[] data, byte opening = 1, byte closing = 1)
        {
            if (data == null) throw new ArgumentNullException(nameof(data));
            if (data.Length > I2cMaxBytes) throw new ArgumentOutOfRangeException(nameof(data), data.Length, "at most 255 bytes");
            // The library takes no null pointer, also for no bytes.
            byte[] buffer = data.Length > 0 ? data : new byte[1];
            Check(Native.I2C_Write(Ready(nameof(Native.I2C_Write)), prefix, header, buffer, (byte)data.Length, opening, closing),
                  nameof(Native.I2C_Write), "writing " + data.Length + " bytes");
        }

        // Network settings of the board: data only, never connected to. They are read from their
        // two register words, so that every setting comes back whole: the library's readers
        // write at most 15 bytes and give 0 for a text of 16 (255.255.255.128).

        public string ReadIpAddress() { return ReadSetting(AddressRegisters, nameof(Native.readIPConfiguration)); }
        public string ReadSubnetMask() { return ReadSetting(MaskRegisters, nameof(Native.readIPMask)); }
        public string ReadGateway() { return ReadSetting(GatewayRegisters, nameof(Native.readGateway)); }

        public void SetIpAddress(string address) { SetSetting(Native.ChangeIPConfiguration, nameof(Native.ChangeIPConfiguration), address); }
        public void SetSubnetMask(string mask) { SetSetting(Native.SetEthIPMask, nameof(Native.SetEthIPMask), mask); }
        public void SetGateway(string gateway) { SetSetting(Native.SetEthIPGateway, nameof(Native.SetEthIPGateway), gateway); }

        // The pluggable module

        /// <summary>The module's image, as `ethtool -m DEV raw on` writes it, read by the module library's
        /// reader: page 00h selected first whatever a previous host left, every page confirmed, page 00h
        /// selected again. Throws BravikException ("reading the module") when no module answers at
        /// memoryDevice, page 00h cannot be selected or an exchange fails, and when pages are missing
        /// unless allowPartial (then Module's MissingPages names them).</summary>
        public byte[] ModuleImage(byte memoryDevice = ModuleInfo.MemoryDevice, byte diagnosticsDevice = ModuleInfo.DiagnosticsDevice,
                                  bool allowPartial = false)
        {
            return ReadModule(memoryDevice, diagnosticsDevice, allowPartial).Image;
        }

        /// <summary>The module read whole and decoded: the decoder's JSON text and the fields typed from
        /// it, with MissingPages and Powered from the read (an unpowered module has no diagnostics).
        /// Throws as ModuleImage does, and when the decoder does not know the module.</summary>
        public ModuleInfo Module(byte memoryDevice = ModuleInfo.MemoryDevice, byte diagnosticsDevice = ModuleInfo.DiagnosticsDevice,
                                 bool allowPartial = false)
        {
            ModuleRead read = ReadModule(memoryDevice, diagnosticsDevice, allowPartial);
            ModuleInfo module = ModuleInfo.Decode(read.Image, read.MissingPages, read.Powered);
            if (module.Error != null) throw new BravikException(ModuleInfo.Operation, module.Error, _slot);
            return module;
        }

        private ModuleRead ReadModule(byte memoryDevice, byte diagnosticsDevice, bool allowPartial)
        {
            ushort slot = Ready(ModuleInfo.Operation);
            ModuleRead read = ModuleRead.From(slot, memoryDevice, diagnosticsDevice);
            if (read.Result != ModuleRead.Whole && read.Result != ModuleRead.Partial)
            {
                _reconnectFirst = true;  // an exchange may have failed: the next call starts afresh
                throw new BravikException(ModuleInfo.Operation, read.Message, _slot);
            }
            if (read.Result == ModuleRead.Partial && !allowPartial) throw new BravikException(ModuleInfo.Operation, read.Message, _slot);
            return read;
        }

        public override string ToString()
        {
            return "Board " + Host + ":" + Port + (_slot >= 0 ? " (slot " + _slot + ")" : " (disconnected)");
        }

        private delegate byte ReadingFunction(ushort connIndex, byte bank, out double value);
        private delegate byte SettingFunction(ushort connIndex, byte[] addressText);

        private double Reading(ReadingFunction function, string operation, int bank)
        {
            byte checkedBank = Bank(bank);
            double value;
            Check(function(Ready(operation), checkedBank, out value), operation, "reading bank " + bank);
            return value;
        }

        private string ReadSetting(ushort[] registers, string operation)
        {
            ushort slot = Ready(operation);
            ushort first = 0;
            ushort second = 0;
            bool read = Native.AccessBoardRegister(slot, 0, 0, registers[0], ref first) == 1 &&
                        Native.AccessBoardRegister(slot, 0, 0, registers[1], ref second) == 1;
            Check(read ? (byte)1 : (byte)0, operation, "reading registers " + registers[0] + " and " + registers[1] + " of bank 0");
            return (first & 0xFF) + "." + (first >> 8) + "." + (second & 0xFF) + "." + (second >> 8);
        }

        private void SetSetting(SettingFunction function, string operation, string text)
        {
            IPAddress address;
            if (text == null || !IPAddress.TryParse(text, out address) || address.AddressFamily != AddressFamily.InterNetwork ||
                address.ToString() != text)
                throw new ArgumentException("not dotted IPv4 text such as 192.168.1.100: '" + text + "'", nameof(text));
            Check(function(Ready(operation), Native.Ascii(text)), operation, "setting " + text);
        }

        // The slot for the next exchange, connected again first when the last call failed.
        private ushort Ready(string operation)
        {
            if (_slot < 0) throw new BravikException(operation, "the board is disposed", -1);
            if (_reconnectFirst)
            {
                Native.Disconnect((ushort)_slot);
                if (!Open(_slot)) throw new BravikException(nameof(Native.Connect), "cannot reach " + Host + ":" + Port + " again", _slot);
                _reconnectFirst = false;
            }
            return (ushort)_slot;
        }

        private bool Open(int slot)
        {
            if (Native.Connect((ushort)slot, _ipText, (ushort)Port) == 1) return true;
            Native.Disconnect((ushort)slot);  // a failed Connect leaves its socket in the slot
            return false;
        }

        private void Check(byte result, string operation, string detail)
        {
            if (result == 1) return;
            _reconnectFirst = true;
            throw new BravikException(operation, detail, _slot);
        }

        private static byte Bank(int bank)
        {
            if (bank < 0 || bank >= BankCount) throw new ArgumentOutOfRangeException(nameof(bank), bank, "0 to 15");
            return (byte)bank;
        }

        private static ushort Register(int register)
        {
            if (register < 0 || register >= RegisterCount) throw new ArgumentOutOfRangeException(nameof(register), register, "0 to 2047");
            return (ushort)register;
        }

        // The library takes dotted IPv4 text only; a host name is looked up here.
        private static string Ipv4TextOf(string host)
        {
            IPAddress parsed;
            if (IPAddress.TryParse(host, out parsed) && parsed.AddressFamily == AddressFamily.InterNetwork) return parsed.ToString();
            IPAddress[] found;
            try
            {
                found = Dns.GetHostAddresses(host);
            }
            catch (SocketException error)
            {
                throw new BravikException(nameof(Native.Connect), "cannot find the IPv4 address of '" + host + "': " + error.Message, -1);
            }
            foreach (IPAddress address in found)
            {
                if (address.AddressFamily == AddressFamily.InterNetwork) return address.ToString();
            }
            throw new BravikException(nameof(Native.Connect), "'" + host + "' has no IPv4 address", -1);
        }

        private static int Reserve(int requested)
        {
            lock (SlotsInUse)
            {
                if (requested < 0)
                {
                    for (int slot = 0; slot < SlotCount && requested < 0; ++slot)
                    {
                        if (!SlotsInUse.Contains(slot)) requested = slot;
                    }
                    if (requested < 0) throw new BravikException(nameof(Native.Connect), "all 1024 slots are in use", -1);
                }
                else if (SlotsInUse.Contains(requested))
                {
                    throw new ArgumentException("slot " + requested + " is held by another Board", "slot");
                }
                SlotsInUse.Add(requested);
                return requested;
            }
        }

        private static void Release(int slot)
        {
            lock (SlotsInUse) SlotsInUse.Remove(slot);
        }
    }

    /// <summary>What BravikModule_ReadImage gave.</summary>
    internal sealed class ModuleRead
    {
        public const int Whole = 0;
        public const int Partial = 1;
        private const int LargestImage = 768;
        private const int MostMissingPages = 8;
        private const int MessageCapacity = 256;
        // The module sits in the position of bank 0: its VCC is the module's supply.
        private const byte SupplyBank = 0;

        public int Result { get; private set; }
        public byte[] Image { get; private set; }
        public byte[] MissingPages { get; private set; }
        public bool Powered { get; private set; }
        public string Message { get; private set; }

        public static ModuleRead From(ushort slot, byte memoryDevice, byte diagnosticsDevice)
        {
            var image = new byte[LargestImage];
            var missing = new byte[MostMissingPages];
            var message = new byte[MessageCapacity];
            uint length, missingCount;
            byte powered;
            int result = NativeModule.BravikModule_ReadImage(slot, memoryDevice, diagnosticsDevice, SupplyBank, image, (uint)image.Length,
                                                             out length, missing, out missingCount, out powered, message,
                                                             (uint)message.Length);
            int end = Array.IndexOf(message, (byte)0);
            Array.Resize(ref image, (int)Math.Min(length, (uint)image.Length));
            Array.Resize(ref missing, (int)Math.Min(missingCount, (uint)missing.Length));
            return new ModuleRead
            {
                Result = result,
                Image = image,
                MissingPages = missing,
                Powered = powered != 0,
                Message = Encoding.ASCII.GetString(message, 0, end < 0 ? message.Length : end),
            };
        }
    }

    /// <summary>One lane's monitors; null where the module has none.</summary>
    [DataContract]
    public sealed class LaneDiagnostics
    {
        [DataMember(Name = "tx_bias_ma")] public double? TxBiasMa { get; internal set; }
        [DataMember(Name = "tx_power_mw")] public double? TxPowerMw { get; internal set; }
        [DataMember(Name = "rx_power_mw")] public double? RxPowerMw { get; internal set; }
        [DataMember(Name = "tx_power_dbm")] public double? TxPowerDbm { get; internal set; }
        [DataMember(Name = "rx_power_dbm")] public double? RxPowerDbm { get; internal set; }
    }

    /// <summary>The vendor block.</summary>
    [DataContract]
    public sealed class ModuleVendor
    {
        [DataMember(Name = "name")] public string Name { get; internal set; }
        [DataMember(Name = "oui")] public string Oui { get; internal set; }
        [DataMember(Name = "part_number")] public string PartNumber { get; internal set; }
        [DataMember(Name = "revision")] public string Revision { get; internal set; }
        [DataMember(Name = "serial_number")] public string SerialNumber { get; internal set; }
        [DataMember(Name = "date_code")] public string DateCode { get; internal set; }
    }

    /// <summary>A quantity's four thresholds, in its unit.</summary>
    [DataContract]
    public sealed class ModuleLimits
    {
        [DataMember(Name = "high_alarm")] public double HighAlarm { get; internal set; }
        [DataMember(Name = "low_alarm")] public double LowAlarm { get; internal set; }
        [DataMember(Name = "high_warning")] public double HighWarning { get; internal set; }
        [DataMember(Name = "low_warning")] public double LowWarning { get; internal set; }
    }

    /// <summary>A quantity's four flags.</summary>
    [DataContract]
    public sealed class ModuleFlagSet
    {
        [DataMember(Name = "high_alarm")] public bool HighAlarm { get; internal set; }
        [DataMember(Name = "low_alarm")] public bool LowAlarm { get; internal set; }
        [DataMember(Name = "high_warning")] public bool HighWarning { get; internal set; }
        [DataMember(Name = "low_warning")] public bool LowWarning { get; internal set; }
    }

    [DataContract]
    public sealed class ModuleDiagnostics
    {
        [DataMember(Name = "temperature_c")] public double? TemperatureC { get; internal set; }
        [DataMember(Name = "supply_v")] public double? SupplyV { get; internal set; }
        [DataMember(Name = "lanes")] public LaneDiagnostics[] Lanes { get; internal set; }
    }

    [DataContract]
    public sealed class ModuleThresholds
    {
        [DataMember(Name = "temperature_c")] public ModuleLimits TemperatureC { get; internal set; }
        [DataMember(Name = "supply_v")] public ModuleLimits SupplyV { get; internal set; }
        [DataMember(Name = "tx_bias_ma")] public ModuleLimits TxBiasMa { get; internal set; }
        [DataMember(Name = "tx_power_mw")] public ModuleLimits TxPowerMw { get; internal set; }
        [DataMember(Name = "rx_power_mw")] public ModuleLimits RxPowerMw { get; internal set; }
        [DataMember(Name = "tx_power_dbm")] public ModuleLimits TxPowerDbm { get; internal set; }
        [DataMember(Name = "rx_power_dbm")] public ModuleLimits RxPowerDbm { get; internal set; }
    }

    [DataContract]
    public sealed class LaneFlags
    {
        [DataMember(Name = "tx_bias_ma")] public ModuleFlagSet TxBiasMa { get; internal set; }
        [DataMember(Name = "tx_power_mw")] public ModuleFlagSet TxPowerMw { get; internal set; }
        [DataMember(Name = "rx_power_mw")] public ModuleFlagSet RxPowerMw { get; internal set; }
    }

    [DataContract]
    public sealed class ModuleFlags
    {
        [DataMember(Name = "temperature_c")] public ModuleFlagSet TemperatureC { get; internal set; }
        [DataMember(Name = "supply_v")] public ModuleFlagSet SupplyV { get; internal set; }
        [DataMember(Name = "lanes")] public LaneFlags[] Lanes { get; internal set; }
    }

    /// <summary>A lane's signal flags (null where not advertised) and, CMIS only, its data path state.</summary>
    [DataContract]
    public sealed class LaneStatus
    {
        [DataMember(Name = "tx_fault")] public bool? TxFault { get; internal set; }
        [DataMember(Name = "tx_los")] public bool? TxLos { get; internal set; }
        [DataMember(Name = "tx_cdr_lol")] public bool? TxCdrLol { get; internal set; }
        [DataMember(Name = "rx_los")] public bool? RxLos { get; internal set; }
        [DataMember(Name = "rx_cdr_lol")] public bool? RxCdrLol { get; internal set; }
        [DataMember(Name = "data_path_state")] public string DataPathState { get; internal set; }
    }

    /// <summary>SFF-8472 0xA2 byte 110, the status/control byte.</summary>
    [DataContract]
    public sealed class ModuleStatus
    {
        [DataMember(Name = "tx_disable")] public bool TxDisable { get; internal set; }
        [DataMember(Name = "soft_tx_disable")] public bool SoftTxDisable { get; internal set; }
        [DataMember(Name = "rate_select_1")] public bool RateSelect1 { get; internal set; }
        [DataMember(Name = "rate_select_0")] public bool RateSelect0 { get; internal set; }
        [DataMember(Name = "soft_rate_select")] public bool SoftRateSelect { get; internal set; }
        [DataMember(Name = "tx_fault")] public bool TxFault { get; internal set; }
        [DataMember(Name = "rx_los")] public bool RxLos { get; internal set; }
        [DataMember(Name = "data_ready")] public bool DataReady { get; internal set; }
    }

    [DataContract]
    public sealed class ModulePower
    {
        [DataMember(Name = "power_class")] public int? PowerClass { get; internal set; }
        [DataMember(Name = "max_power_w")] public double? MaxPowerW { get; internal set; }
        [DataMember(Name = "low_power_mode")] public bool? LowPowerMode { get; internal set; }
        [DataMember(Name = "power_override")] public bool? PowerOverride { get; internal set; }
    }

    /// <summary>SFF-8636 page 00h byte 147.</summary>
    [DataContract]
    public sealed class DeviceTechnology
    {
        [DataMember(Name = "transmitter")] public string Transmitter { get; internal set; }
        [DataMember(Name = "wavelength_control")] public bool WavelengthControl { get; internal set; }
        [DataMember(Name = "cooled")] public bool Cooled { get; internal set; }
        [DataMember(Name = "apd_detector")] public bool ApdDetector { get; internal set; }
        [DataMember(Name = "tunable")] public bool Tunable { get; internal set; }
    }

    [DataContract]
    public sealed class ModuleLevelFlags
    {
        [DataMember(Name = "module_state_changed")] public bool ModuleStateChanged { get; internal set; }
        [DataMember(Name = "module_firmware_fault")] public bool ModuleFirmwareFault { get; internal set; }
        [DataMember(Name = "data_path_firmware_fault")] public bool DataPathFirmwareFault { get; internal set; }
    }

    /// <summary>A CMIS application advertisement: SFF-8024 codes, lane counts, the lanes it may start at.</summary>
    [DataContract]
    public sealed class ModuleApplication
    {
        [DataMember(Name = "host_interface")] public int HostInterface { get; internal set; }
        [DataMember(Name = "media_interface")] public int MediaInterface { get; internal set; }
        [DataMember(Name = "host_lane_count")] public int HostLaneCount { get; internal set; }
        [DataMember(Name = "media_lane_count")] public int MediaLaneCount { get; internal set; }
        [DataMember(Name = "host_lane_assignment")] public int HostLaneAssignment { get; internal set; }
        [DataMember(Name = "media_lane_assignment")] public int? MediaLaneAssignment { get; internal set; }
    }

    [DataContract]
    public sealed class ModuleFirmware
    {
        [DataMember(Name = "active")] public string Active { get; internal set; }
        [DataMember(Name = "inactive")] public string Inactive { get; internal set; }
    }

    /// <summary>Every member of the decoder's JSON (docs/modules.md), read with the base class library's
    /// DataContractJsonSerializer; null where the module, its standard or the image has none.</summary>
    [DataContract]
    public sealed class ModuleFields
    {
        [DataMember(Name = "error")] public string Error { get; internal set; }
        [DataMember(Name = "type")] public string Type { get; internal set; }
        [DataMember(Name = "identifier")] public int? Identifier { get; internal set; }
        [DataMember(Name = "description")] public string Description { get; internal set; }
        [DataMember(Name = "connector")] public int? Connector { get; internal set; }
        [DataMember(Name = "vendor")] public ModuleVendor Vendor { get; internal set; }
        [DataMember(Name = "wavelength_nm")] public double? WavelengthNm { get; internal set; }
        [DataMember(Name = "nominal_bit_rate_mbd")] public double? NominalBitRateMbd { get; internal set; }
        [DataMember(Name = "checksums_ok")] public bool? ChecksumsOk { get; internal set; }
        [DataMember(Name = "checksums")] public Dictionary<string, bool> Checksums { get; internal set; }
        [DataMember(Name = "lane_count")] public int? LaneCount { get; internal set; }
        [DataMember(Name = "calibration")] public string Calibration { get; internal set; }
        [DataMember(Name = "flat_memory")] public bool? FlatMemory { get; internal set; }
        [DataMember(Name = "cmis_revision")] public string CmisRevision { get; internal set; }
        [DataMember(Name = "diagnostics")] public ModuleDiagnostics Diagnostics { get; internal set; }
        [DataMember(Name = "thresholds")] public ModuleThresholds Thresholds { get; internal set; }
        [DataMember(Name = "flags")] public ModuleFlags Flags { get; internal set; }
        [DataMember(Name = "connector_name")] public string ConnectorName { get; internal set; }
        [DataMember(Name = "layout")] public string Layout { get; internal set; }
        [DataMember(Name = "missing_pages")] public int[] MissingPages { get; internal set; }
        [DataMember(Name = "powered")] public bool? Powered { get; internal set; }
        [DataMember(Name = "lane_status")] public LaneStatus[] LaneStatus { get; internal set; }
        [DataMember(Name = "status")] public ModuleStatus Status { get; internal set; }
        [DataMember(Name = "power")] public ModulePower Power { get; internal set; }
        [DataMember(Name = "device_technology")] public DeviceTechnology DeviceTechnology { get; internal set; }
        [DataMember(Name = "media_interface_technology")] public int? MediaInterfaceTechnology { get; internal set; }
        [DataMember(Name = "module_state")] public string ModuleState { get; internal set; }
        [DataMember(Name = "module_flags")] public ModuleLevelFlags ModuleFlags { get; internal set; }
        [DataMember(Name = "media_type")] public int? MediaType { get; internal set; }
        [DataMember(Name = "applications")] public ModuleApplication[] Applications { get; internal set; }
        [DataMember(Name = "firmware")] public ModuleFirmware Firmware { get; internal set; }

        private static readonly DataContractJsonSerializer Reader = new DataContractJsonSerializer(
            typeof(ModuleFields), new DataContractJsonSerializerSettings { UseSimpleDictionaryFormat = true });

        /// <summary>The decoder's JSON text as fields.</summary>
        public static ModuleFields Parse(string json)
        {
            using (var text = new MemoryStream(Encoding.UTF8.GetBytes(json)))
                return (ModuleFields)Reader.ReadObject(text);
        }
    }

    /// <summary>A decoded module: the decoder's JSON text, every member of it in <see cref="Fields"/>, and
    /// the fields most used beside (null where the module has none). docs/modules.md describes them.</summary>
    public sealed class ModuleInfo
    {
        public const byte MemoryDevice = 0xA0;
        public const byte DiagnosticsDevice = 0xA2;
        internal const string Operation = "reading the module";

        public string Json { get; private set; }
        public byte[] Image { get; private set; }
        /// <summary>Every member of the JSON, typed.</summary>
        public ModuleFields Fields { get; private set; }
        /// <summary>The decoder's "error" (an identifier it does not know), else null.</summary>
        public string Error { get { return Fields.Error; } }
        /// <summary>"sff-8472", "sff-8636" or "cmis".</summary>
        public string Type { get { return Fields.Type; } }
        public int? Identifier { get { return Fields.Identifier; } }
        public string VendorName { get { return Fields.Vendor == null ? null : Fields.Vendor.Name; } }
        public string PartNumber { get { return Fields.Vendor == null ? null : Fields.Vendor.PartNumber; } }
        public string SerialNumber { get { return Fields.Vendor == null ? null : Fields.Vendor.SerialNumber; } }
        public double? WavelengthNm { get { return Fields.WavelengthNm; } }
        public bool? ChecksumsOk { get { return Fields.ChecksumsOk; } }
        public double? TemperatureC { get { return Fields.Diagnostics == null ? null : Fields.Diagnostics.TemperatureC; } }
        public double? SupplyV { get { return Fields.Diagnostics == null ? null : Fields.Diagnostics.SupplyV; } }
        public LaneDiagnostics[] Lanes
        {
            get { return Fields.Diagnostics == null || Fields.Diagnostics.Lanes == null ? new LaneDiagnostics[0] : Fields.Diagnostics.Lanes; }
        }
        /// <summary>From the read through the board: the pages of the layout the image lacks (empty for a
        /// whole image), and whether the board powers the module (null for an image decoded from
        /// elsewhere). An unpowered module's memory shows no measurements: the decoder gives its
        /// temperature, supply, lane values and flags as null then (its lanes kept).</summary>
        public byte[] MissingPages
        {
            get { return Fields.MissingPages == null ? new byte[0] : Array.ConvertAll(Fields.MissingPages, page => (byte)page); }
        }
        public bool? Powered { get { return Fields.Powered; } }

        /// <summary>Decodes an image (bytes as ModuleImage gives them, or a dump) with the module decoder.
        /// Never throws for a bad image: Error says what the decoder could not read.</summary>
        public static ModuleInfo Decode(byte[] image) { return Decode(image, null, null); }

        /// <summary>Decodes an image that a read through the board gave, with the pages it lacks and
        /// whether the module is powered (BravikModule_DecodeRead): what bravik module --json shows.</summary>
        internal static ModuleInfo Decode(byte[] image, byte[] missingPages, bool? powered)
        {
            if (image == null) throw new ArgumentNullException(nameof(image));
            byte[] source = image.Length > 0 ? image : new byte[1];  // the decoder takes no null pointer
            byte[] missing = missingPages == null || missingPages.Length == 0 ? new byte[1] : missingPages;
            uint missingCount = missingPages == null ? 0 : (uint)missingPages.Length;
            var buffer = new byte[4096];
            uint length;
            while ((length = powered.HasValue
                        ? NativeModule.BravikModule_DecodeRead(source, (uint)image.Length, missing, missingCount,
                                                               (byte)(powered.Value ? 1 : 0), buffer, (uint)buffer.Length)
                        : NativeModule.BravikModule_Decode(source, (uint)image.Length, buffer, (uint)buffer.Length)) >= buffer.Length)
                buffer = new byte[length + 1];
            string json = Encoding.UTF8.GetString(buffer, 0, (int)length);
            return new ModuleInfo { Json = json, Image = (byte[])image.Clone(), Fields = ModuleFields.Parse(json) };
        }
    }
}
