"""The C# binding and the LabVIEW guide declare every exported function with the types of Bravik.h,
and the module decoder's with those of BravikModule.h."""

from __future__ import annotations

import re

import pytest

from conftest import REPOSITORY
from test_library import header_prototypes, module_header_prototypes

DOCS = REPOSITORY / "docs"
CSHARP_BINDING = REPOSITORY / "bindings" / "csharp" / "Bravik.cs"
PROTOTYPES = {**header_prototypes(), **module_header_prototypes()}

# C type (with the parameter name, where the name decides) -> what the C# declaration may say.
CSHARP_TYPES = {
    "int32_t": {"int"},
    "uint8_t": {"byte"},
    "uint16_t": {"ushort"},
    "uint32_t": {"uint"},
    "float": {"float"},
    "double *": {"out double"},
    "uint16_t * data": {"ref ushort"},  # AccessBoardRegister writes from it
    "uint16_t *": {"out ushort"},
    "uint8_t * readBuffer": {"[Out] byte[]"},
    "uint8_t * pages": {"[Out] byte[]"},
    "uint8_t * image": {"[Out] byte[]"},
    "uint8_t * missingPages": {"[Out] byte[]"},
    "uint8_t * liveImage": {"[In][Out] byte[]"},
    "uint32_t *": {"out uint"},
    "char * json": {"[Out] byte[]"},
    "char * message": {"[Out] byte[]"},
    "uint8_t *": {"out byte"},
    "const uint8_t *": {"[In] byte[]"},
    "const char *": {"byte[]"},
    "char *": {"StringBuilder"},
}
# A text returned: its address, read with Marshal.PtrToStringAnsi.
CSHARP_RESULT_TYPES = {**CSHARP_TYPES, "const char *": {"IntPtr"}}

LABVIEW_TYPES = {
    "int32_t": ("Numeric", "Signed 32-bit Integer", "Value"),
    "uint8_t": ("Numeric", "Unsigned 8-bit Integer", "Value"),
    "uint16_t": ("Numeric", "Unsigned 16-bit Integer", "Value"),
    "uint32_t": ("Numeric", "Unsigned 32-bit Integer", "Value"),
    "float": ("Numeric", "4-byte Single", "Value"),
    "double *": ("Numeric", "8-byte Double", "Pointer to Value"),
    "uint16_t *": ("Numeric", "Unsigned 16-bit Integer", "Pointer to Value"),
    "uint8_t * readBuffer": ("Array", "Unsigned 8-bit Integer, Array Data Pointer", "Minimum size: byteCount"),
    "uint8_t * pages": ("Array", "Unsigned 8-bit Integer, Array Data Pointer", "Minimum size: capacity"),
    "uint8_t * image": ("Array", "Unsigned 8-bit Integer, Array Data Pointer", "Minimum size: capacity"),
    "uint8_t * missingPages": ("Array", "Unsigned 8-bit Integer, Array Data Pointer", "Minimum size: 8"),
    "uint8_t * liveImage": ("Array", "Unsigned 8-bit Integer, Array Data Pointer", "Minimum size: length"),
    "uint32_t *": ("Numeric", "Unsigned 32-bit Integer", "Pointer to Value"),
    "char * json": ("String", "C String Pointer", "Minimum size: capacity"),
    "char * message": ("String", "C String Pointer", "Minimum size: messageCapacity"),
    "uint8_t *": ("Numeric", "Unsigned 8-bit Integer", "Pointer to Value"),
    "const uint8_t *": ("Array", "Unsigned 8-bit Integer, Array Data Pointer", "Constant"),
    "const char *": ("String", "C String Pointer", "Constant"),
    "char *": ("String", "C String Pointer", "Minimum size: 16"),
}
LABVIEW_RESULT_TYPES = {**LABVIEW_TYPES, "const char *": ("String", "C String Pointer", "Value")}


def type_key(ctype: str, name: str, table: dict) -> str:
    return f"{ctype} {name}" if f"{ctype} {name}" in table else ctype


def csharp_declarations() -> dict[str, tuple[str, str, list[str]]]:
    """name: (DllImport attribute, result type, [parameter text]) from the C# binding."""
    text = CSHARP_BINDING.read_text()
    found = {}
    for attribute, result, name, parameters in re.findall(
            r"\[DllImport\(([^)]*)\)\]\s*public static extern (\w+) (\w+)\(([^)]*)\);", text):
        found[name] = (attribute, result, [" ".join(p.split()) for p in parameters.split(",") if p.strip()])
    return found


def test_the_csharp_binding_declares_every_function_once() -> None:
    text = CSHARP_BINDING.read_text()
    assert set(csharp_declarations()) == set(PROTOTYPES)
    assert len(re.findall(r"public static extern", text)) == len(PROTOTYPES)
    # The decoder's functions in the class whose Library is BravikModule, the board's in Native.
    module_class = text.split("public static class NativeModule", 1)[1].split("\n    }\n", 1)[0]
    assert 'Library = "BravikModule"' in module_class
    assert set(re.findall(r"public static extern \S+ (\w+)\(", module_class)) == set(module_header_prototypes())


@pytest.mark.parametrize("name", sorted(PROTOTYPES))
def test_each_csharp_declaration_has_the_header_types(name: str) -> None:
    result, parameters = PROTOTYPES[name]
    attribute, declared_result, declared = csharp_declarations()[name]
    assert "CallingConvention = CallingConvention.Cdecl" in attribute
    assert declared_result in CSHARP_RESULT_TYPES[result]
    assert len(declared) == len(parameters)
    for (ctype, cname), text in zip(parameters, declared):
        kind, _, declared_name = text.rpartition(" ")
        assert declared_name == cname
        assert kind in CSHARP_TYPES[type_key(ctype, cname, CSHARP_TYPES)], text
        if kind == "StringBuilder":
            assert "CharSet = CharSet.Ansi" in attribute


def labview_sections() -> list[tuple[list[str], list[list[str]]]]:
    """([function names], [table rows as cells]) for each `###` section of the LabVIEW guide."""
    sections = []
    for block in re.split(r"^### ", (DOCS / "labview.md").read_text(), flags=re.MULTILINE)[1:]:
        heading, _, body = block.partition("\n")
        body = body.split("\n## ", 1)[0]  # a section ends where the next chapter begins
        rows = [[cell.strip() for cell in line.strip().strip("|").split("|")]
                for line in body.splitlines() if line.startswith("|")]
        sections.append((re.findall(r"`(\w+)`", heading), rows[2:]))  # past the head and the rule
    return sections


def test_the_labview_guide_covers_every_function_once() -> None:
    names = [name for functions, _ in labview_sections() for name in functions]
    assert sorted(names) == sorted(PROTOTYPES)


@pytest.mark.parametrize("functions, rows", labview_sections(),
                         ids=[functions[0] for functions, _ in labview_sections()])
def test_each_labview_table_has_the_header_types(functions: list[str], rows: list[list[str]]) -> None:
    for function in functions:
        result, parameters = PROTOTYPES[function]
        assert rows[0] == ["return type", *LABVIEW_RESULT_TYPES[result]], function
        assert len(rows) == 1 + len(parameters), function
        for position, ((ctype, cname), row) in enumerate(zip(parameters, rows[1:])):
            shared = {PROTOTYPES[other][1][position][1] for other in functions}
            # A table for several functions names a parameter that differs among them "value".
            assert row[0] == (cname if len(shared) == 1 else "value"), function
            assert tuple(row[1:]) == LABVIEW_TYPES[type_key(ctype, cname, LABVIEW_TYPES)], (function, cname)
