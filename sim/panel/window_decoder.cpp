// The window decoder: bytes into commands, windows and pixels, as
// window_decoder.h describes them.
#include "window_decoder.h"

namespace sim {

// Turns a stream of command and data bytes into reader callbacks, one per whole piece. Each byte
// goes through take, which routes data to the open command, the running write or the stray report,
// and a command byte first ends whatever was under way. Complete address commands are held back
// until the next piece shows whether a Write RAM claims them. Callers must end with finish, or a
// last cut-short command, write or held address goes unreported.
WindowDecoder::WindowDecoder(Reader& reader, CommandTable table) : reader_(reader), table_(table) {}

void WindowDecoder::take(uint8_t value, bool data) {
    const uint64_t at = next_++;
    if (data) {
        if (open_ != nullptr) {
            params_.push_back(value);
            if (params_.size() == open_->params) {
                close_command();
            }
        } else if (writing_) {
            pixel_byte(value);
        } else {
            release_held();
            reader_.stray_data(at, value);
        }
        return;
    }
    end_piece();
    const ssd1351::Command* command = table_(value);
    if (command == nullptr) {
        release_held();
        reader_.unknown_command(at, value);
        return;
    }
    if (command->code == ssd1351::write_ram) {
        begin_write(at);
        return;
    }
    open_ = command;
    open_at_ = at;
    params_.clear();
    // Closing otherwise waits for a data byte or the next command byte, so a command without
    // parameters closes here, and data after it counts as stray.
    if (command->params == 0) {
        close_command();
    }
}

void WindowDecoder::finish() {
    end_piece();
    release_held();
}

// A complete Set Column Address is held, and a complete Set Row Address
// right after it, until the next piece shows whether they open a window.
void WindowDecoder::close_command() {
    const ssd1351::Command& command = *open_;
    open_ = nullptr;
    const bool complete = params_.size() == command.params;
    const bool columns = complete && command.code == ssd1351::set_column;
    const bool rows = complete && command.code == ssd1351::set_row;
    if (columns) {
        columns_ = {params_[0], params_[1]};
    } else if (rows) {
        rows_ = {params_[0], params_[1]};
    }
    // The held list is empty, a column command, or a column then a row. Only a complete row right
    // after a held column extends it; anything else first flushes it, keeping stream order.
    if (!(rows && held_count_ == 1)) {
        release_held();
    }
    // The count is read again after the flush: a row with no column before it finds 0 and is
    // reported at once.
    if (columns || (rows && held_count_ == 1)) {
        held_[held_count_++] = {&command, open_at_, {params_[0], params_[1]}};
        return;
    }
    reader_.command(open_at_, command, params_);
}

void WindowDecoder::begin_write(uint64_t at) {
    write_ = RamWrite{};
    write_.write_at = at;
    write_.at = at;
    // For 15 0A 14 75 05 05 5C from position 0, two are held, so the piece begins at 0 and
    // write_at is 6.
    if (held_count_ == 2) {
        write_.opened = true;
        write_.at = held_[0].at;
        held_count_ = 0;
    } else {
        release_held();
    }
    if (columns_ && rows_) {
        write_.window = PanelWindow{(*columns_)[0], (*columns_)[1], (*rows_)[0], (*rows_)[1]};
    }
    writing_ = true;
    have_high_ = false;
    reader_.write_begins(write_);
}

void WindowDecoder::pixel_byte(uint8_t value) {
    if (!have_high_) {
        high_ = value;
        have_high_ = true;
        return;
    }
    have_high_ = false;
    // The pixel is reported before the count rises, so the first has index 0; bytes F8 then 00
    // give 0xF800.
    reader_.pixel(write_, static_cast<uint16_t>(high_ << 8 | value));
    write_.pixels++;
}

void WindowDecoder::end_piece() {
    if (open_ != nullptr) {
        close_command();
    }
    if (writing_) {
        writing_ = false;
        if (have_high_) {
            write_.odd_byte = high_;
        }
        reader_.write_ends(write_);
    }
}

void WindowDecoder::release_held() {
    for (size_t i = 0; i < held_count_; i++) {
        // A buffer apart from params_ is needed, because close_command flushes while params_ still
        // holds the parameters it reports next.
        held_params_.assign(held_[i].ends.begin(), held_[i].ends.end());
        reader_.command(held_[i].at, *held_[i].command, held_params_);
    }
    held_count_ = 0;
}

void decode_windows(const std::vector<PanelByte>& bytes, WindowDecoder::Reader& reader,
                    size_t from) {
    WindowDecoder decoder(reader);
    for (size_t i = from; i < bytes.size(); i++) {
        decoder.take(bytes[i]);
    }
    decoder.finish();
}

} // namespace sim
