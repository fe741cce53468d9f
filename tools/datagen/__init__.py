"""Builders for the generated font and picture tables (see tools/generate_data.py)."""
