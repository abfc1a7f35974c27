#include "bravik_testing/module_images.h"

namespace bravik::test {

ModuleImage sfpImage(const SfpOptions& options) {
  const bool diagnostics = options.diagnostics && !options.copper;
  ModuleImage image(diagnostics ? 512 : 256, 0);
  MemoryWriter a0(image, 0, 0);
  a0.byte(0, 0x03);                          // SFP/SFP+/SFP28
  a0.byte(1, 0x04);                          // defined by the 2-wire interface ID
  a0.byte(2, options.copper ? 0x21 : 0x07);  // copper pigtail / LC
  a0.byte(3, options.copper ? 0x00 : 0x10);  // 10GBASE-SR
  a0.byte(8, options.copper ? 0x04 : 0x00);  // passive cable
  a0.byte(12, 103);                          // 10300 MBd
  a0.text(20, "BRAVIK OPTICS", 16);
  a0.byte(37, 0x00);  // OUI 00:17:6a
  a0.byte(38, 0x17);
  a0.byte(39, 0x6A);
  a0.text(40, options.copper ? "BRV-DAC-10G-1M" : "BRV-SFP-10G-SR", 16);
  a0.text(56, "A1", 4);
  a0.word(60, options.copper ? 0x0100 : 850);  // copper: cable compliance bits, no wavelength
  a0.text(68, "SN0012345", 16);
  a0.text(84, "230115", 8);
  if (diagnostics) {
    // Diagnostics implemented, the calibration, received power as an average.
    a0.byte(92, static_cast<std::uint8_t>(0x40 | (options.externalCalibration ? 0x10 : 0x20) | 0x08));
    a0.byte(93, 0x80);  // alarm and warning flags implemented
  }
  a0.byte(94, 0x08);  // SFF-8472 rev 12.3
  a0.checksum(0, 62, 63);
  a0.checksum(64, 94, 95);
  if (!diagnostics) return image;

  MemoryWriter a2(image, 256, 0);
  if (!options.externalCalibration) {
    // Thresholds: temperature 75, -5, 70, 0 C; supply 3.6, 3.0, 3.5, 3.1 V; bias 12, 2, 10, 3 mA;
    // tx power 1.0, 0.1, 0.8, 0.2 mW; rx power 1.0, 0.01, 0.8, 0.02 mW (high/low alarm, high/low warning).
    a2.words(0, {0x4B00, 0xFB00, 0x4600, 0x0000});
    a2.words(8, {36000, 30000, 35000, 31000});
    a2.words(16, {6000, 1000, 5000, 1500});
    a2.words(24, {10000, 1000, 8000, 2000});
    a2.words(32, {10000, 100, 8000, 200});
    // Monitors: 41.5 C, 3.3 V, 6.0 mA, 0.5 mW, 0.4 mW.
    a2.words(96, {0x2980, 33000, 3000, 5000, 4000});
  } else {
    // Raw values and the constants that calibrate them: temperature slope 2, offset -2560
    // (-10 C); supply slope 1, offset 1000 (0.1 V); bias slope 1.5, offset -100 (-0.2 mA); tx
    // power slope 0.5, offset 100 (0.01 mW); rx power 2^-40 x^4 + 2^-30 x^3 + 2^-10 x^2 + 1.5 x - 50.
    if (!options.linearRxPower) {
      a2.single(56, 0x1p-40F);
      a2.single(60, 0x1p-30F);
      a2.single(64, 0x1p-10F);
    }
    a2.single(68, 1.5F);
    a2.single(72, -50.0F);
    a2.words(76, {0x0180, static_cast<std::uint16_t>(-100 & 0xFFFF)});   // bias
    a2.words(80, {0x0080, 100});                                         // tx power
    a2.words(84, {0x0200, static_cast<std::uint16_t>(-2560 & 0xFFFF)});  // temperature
    a2.words(88, {0x0100, 1000});                                        // supply
    // Thresholds: temperature 40, 0, 36.875, 2.5 C; supply 3.6, 3.0, 3.5, 3.1 V; bias 11.8, 2.2,
    // 10.0, 2.8 mA; tx power 1.0, 0.1, 0.8, 0.2 mW; rx power (polynomial of 3000, 100, 2500, 200).
    a2.words(0, {6400, 1280, 6000, 1600});
    a2.words(8, {35000, 29000, 34000, 30000});
    a2.words(16, {4000, 800, 3400, 1000});
    a2.words(24, {19800, 1800, 15800, 3800});
    a2.words(32, {3000, 100, 2500, 200});
    // Monitors: 42.0 C, 3.3 V, 5.8 mA, 0.5 mW, rx power of 2000: 0.6878252495825291 mW (linear:
    // 0.295 mW).
    a2.words(96, {6656, 32000, 2000, 9800, 2000});
  }
  // Flags: rx power low alarm (113 bit 6), temperature high warning (116 bit 7).
  a2.byte(113, 0x40);
  a2.byte(116, 0x80);
  a2.checksum(0, 94, 95);
  return image;
}

ModuleImage qsfpImage(bool flat) {
  ModuleImage image(flat ? 256 : 640, 0);
  MemoryWriter lower(image, 0, 0);
  lower.byte(0, 0x11);                // QSFP28
  lower.byte(1, 0x08);                // SFF-8636 rev 2.8 to 2.10
  lower.byte(2, flat ? 0x04 : 0x00);  // flat memory
  // Flags: temperature high warning (6 bit 5), supply low warning (7 bit 4), lane 2 rx power low
  // warning (9 bit 0), lane 1 bias high alarm (11 bit 7), lane 4 tx power low alarm (14 bit 2).
  lower.byte(6, 0x20);
  lower.byte(7, 0x10);
  lower.byte(9, 0x01);
  lower.byte(11, 0x80);
  lower.byte(14, 0x04);
  lower.word(22, 0x2980);                     // 41.5 C
  lower.word(26, 33000);                      // 3.3 V
  lower.words(34, {4000, 4100, 4200, 4300});  // rx power 0.4, 0.41, 0.42, 0.43 mW
  lower.words(42, {3000, 3100, 3200, 3300});  // bias 6.0, 6.2, 6.4, 6.6 mA
  lower.words(50, {5000, 5100, 5200, 5300});  // tx power 0.5, 0.51, 0.52, 0.53 mW

  MemoryWriter page00(image, 128, 128);
  page00.byte(128, 0x11);
  page00.byte(129, 0x10);  // power class, CDRs
  page00.byte(130, 0x0C);  // MPO 1x12
  page00.byte(131, 0x80);  // extended compliance
  page00.byte(140, 0xFF);  // nominal bit rate in byte 222
  page00.byte(147, 0x00);  // 850 nm VCSEL
  page00.text(148, "BRAVIK OPTICS", 16);
  page00.byte(165, 0x00);  // OUI 00:1b:21
  page00.byte(166, 0x1B);
  page00.byte(167, 0x21);
  page00.text(168, "BRV-QSFP28-SR4", 16);
  page00.text(184, "B0", 2);
  page00.word(186, 17000);  // 850 nm in 0.05 nm
  page00.word(188, 2000);   // tolerance 10 nm in 0.005 nm
  page00.byte(190, 70);     // maximum case temperature
  page00.text(196, "QSN0098765", 16);
  page00.text(212, "221130", 8);
  page00.byte(220, 0x0C);  // average rx power, tx power measured
  page00.byte(222, 103);   // 25750 MBd
  page00.checksum(128, 190, 191);
  page00.checksum(192, 222, 223);
  if (flat) return image;

  // Page 03h thresholds: temperature 75, -5, 70, 0 C; supply 3.6, 3.0, 3.5, 3.1 V; rx power 1.0,
  // 0.01, 0.8, 0.02 mW; bias 12, 2, 10, 3 mA; tx power 1.0, 0.1, 0.8, 0.2 mW.
  MemoryWriter page03(image, 512, 128);
  page03.words(128, {0x4B00, 0xFB00, 0x4600, 0x0000});
  page03.words(144, {36000, 30000, 35000, 31000});
  page03.words(176, {10000, 100, 8000, 200});
  page03.words(184, {6000, 1000, 5000, 1500});
  page03.words(192, {10000, 1000, 8000, 2000});
  return image;
}

ModuleImage cmisImage(bool flat) {
  ModuleImage image(flat ? 256 : 768, 0);
  MemoryWriter lower(image, 0, 0);
  lower.byte(0, 0x18);                // QSFP-DD
  lower.byte(1, 0x50);                // CMIS 5.0
  lower.byte(2, flat ? 0x80 : 0x00);  // flat memory
  lower.byte(3, 0x06);                // module ready
  // Flags: temperature high warning (bit 2), supply low alarm (bit 5).
  lower.byte(9, 0x24);
  lower.word(14, 0x2980);  // 41.5 C
  lower.word(16, 33000);   // 3.3 V
  lower.byte(85, 0x01);    // multimode fibre
  lower.byte(86, 0x11);    // first application: 8 host lanes, 8 media lanes
  lower.byte(87, 0x10);
  lower.byte(88, 0x88);
  lower.byte(89, 0x01);

  MemoryWriter page00(image, 128, 128);
  page00.byte(128, 0x18);
  page00.text(129, "BRAVIK OPTICS", 16);
  page00.byte(145, 0x00);  // OUI 00:02:c9
  page00.byte(146, 0x02);
  page00.byte(147, 0xC9);
  page00.text(148, "BRV-QDD-400G-SR8", 16);
  page00.text(164, "C2", 2);
  page00.text(166, "DDN0054321", 16);
  page00.text(182, "240301", 8);
  page00.byte(200, 0xE0);  // power class 8
  page00.byte(201, 48);    // 12 W
  page00.byte(203, 0x0C);  // MPO 1x12
  page00.byte(212, 0x00);  // 850 nm VCSEL
  page00.checksum(128, 221, 222);
  if (flat) return image;

  MemoryWriter page01(image, 256, 128);
  page01.word(138, 17000);  // 850 nm in 0.05 nm
  page01.word(140, 2000);   // tolerance 10 nm in 0.005 nm
  page01.byte(159, 0x03);   // temperature and supply monitored
  page01.byte(160, 0x0F);   // bias, tx and rx power monitored; bias multiplier 2
  page01.checksum(130, 254, 255);

  // Thresholds: temperature 75, -5, 70, 0 C; supply 3.6, 3.0, 3.5, 3.1 V; tx power 1.0, 0.1,
  // 0.8, 0.2 mW; bias (4 uA units with the multiplier) 12, 2, 10, 3 mA; rx power 1.0, 0.01, 0.8,
  // 0.02 mW.
  MemoryWriter page02(image, 384, 128);
  page02.words(128, {0x4B00, 0xFB00, 0x4600, 0x0000});
  page02.words(136, {36000, 30000, 35000, 31000});
  page02.words(176, {10000, 1000, 8000, 2000});
  page02.words(184, {3000, 500, 2500, 750});
  page02.words(192, {10000, 100, 8000, 200});
  page02.checksum(128, 254, 255);

  // Page 11h: lane n (0-7) tx power 0.5 + 0.01 n mW, bias 6.0 + 0.2 n mA (raw 1500 + 50 n in
  // 4 uA units), rx power 0.4 + 0.01 n mW. Flags: lane 1 bias high alarm (143 bit 0), lane 3 tx
  // power high warning (141 bit 2), lane 8 rx power low alarm (150 bit 7).
  MemoryWriter page11(image, 640, 128);
  for (std::uint16_t lane = 0; lane < 8; ++lane) {
    page11.word(154 + 2U * lane, static_cast<std::uint16_t>(5000 + 100 * lane));
    page11.word(170 + 2U * lane, static_cast<std::uint16_t>(1500 + 50 * lane));
    page11.word(186 + 2U * lane, static_cast<std::uint16_t>(4000 + 100 * lane));
  }
  page11.byte(143, 0x01);
  page11.byte(141, 0x04);
  page11.byte(150, 0x80);
  return image;
}

std::vector<NamedImage> comparisonImages() {
  return {
      {"sfp-internal", sfpImage({})},
      {"sfp-external-linear", sfpImage({.externalCalibration = true, .linearRxPower = true})},
      {"sfp-copper", sfpImage({.copper = true})},
      {"qsfp28-paged", qsfpImage(false)},
      {"qsfp28-flat", qsfpImage(true)},
      {"cmis-paged", cmisImage(false)},
      {"cmis-flat", cmisImage(true)},
  };
}

}  // namespace bravik::test
