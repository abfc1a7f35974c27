"""The package version: the same as the library's (checked when the library is configured)."""

__version__ = "1.0.0"
