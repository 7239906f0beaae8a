// Operations on whole channels and tracks of the song, and its title.
#pragma once

void ResetChannel();
void CopyChannel();
void ExchangeChannel();
void InsertTrack();
void DeleteTrack();
void ChangeTitle();
