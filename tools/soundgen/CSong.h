// CSong.h -- a piece of music as note data: tempo, General MIDI instruments and tracks of notes.
//
// The text is line based, '#' for comments:
//
//   alias music_menu              the alias in sounds.xml (required)
//   tempo 126                     beats (quarter notes) per minute
//   bars 16                       length in 4/4 bars (default: the longest track)
//   loop [crossfade 1.5]          a seamless loop of exactly that length
//   tail 2                        a one-shot piece rings on this long after its end
//   peak -3   gain 0.6            peak level in dBFS; FluidSynth's master gain
//   instrument lead program 73 [volume 100] [pan 64] [reverb 40] [chorus 0]
//   instrument kit drums [volume 100] ...          General MIDI program 1-128, or the drum kit
//
//   pattern NAME                  notes that tracks (and other patterns) play by name
//     ...
//   end
//   track INSTRUMENT              one voice, played from the song's start
//     ...
//   end
//
// Inside a pattern or track, words are played one after the other:
//   C5:1/2  F#4:3/4  Bb3:2        a note and its length in beats (whole, a/b or decimal);
//   C5                            the length may be left out: the last one is used again
//   C4+E4+G4:2                    a chord
//   r:1                           a rest
//   kick+hat:1/2  n42:1/4         drum names (kick snare clap hat ohat pedal crash ride
//                                 tom1 tom2 tom3 tamb cowbell shaker clave block)
//                                 or plain MIDI note numbers
//   v96   g0.5                    velocity (1-127) and held fraction of each note, until changed
//   riff  riff*4  riff+5  riff-2*2   a pattern, repeated, transposed in semitones
//   hat:1/4*8                     a note or chord repeated
//   |                             a bar line, for the reader only
#pragma once

#include "tools/soundgen/CSourceText.h"

#include <map>
#include <string>
#include <vector>

namespace soundgen
{
	class CSong
	{
	public:
		struct SNote
		{
			double m_fBeat = 0.0;
			double m_fLength = 0.0;
			int m_iKey = 60;
			int m_iVelocity = 90;
		};
		struct SInstrument
		{
			std::string m_szName;
			int m_iProgram = 0; // 0-based General MIDI program
			bool m_bDrums = false;
			int m_iVolume = 100, m_iPan = 64, m_iReverb = 40, m_iChorus = 0;
			int m_iChannel = 0;
		};
		struct STrack
		{
			int m_iInstrument = 0;
			std::vector<SNote> m_Notes;
			double m_fEnd = 0.0; // in beats
		};

		std::string m_szName;
		std::string m_szAlias;
		double m_fTempo = 120.0;
		double m_fBeats = 0.0; // the piece's length
		bool m_bLoop = false;
		double m_fCrossfade = 1.0;
		double m_fTail = 2.0;
		double m_fPeakDb = -3.0;
		double m_fGain = 0.6;
		std::vector<SInstrument> m_Instruments;
		std::vector<STrack> m_Tracks;

		double Seconds(double beats) const { return beats * 60.0 / m_fTempo; }

		bool Load(const std::string& path);
		bool Parse(const CSourceText& text, const std::string& name);

	private:
		struct SPlayState
		{
			double m_fBeat = 0.0;
			double m_fLength = 1.0;
			double m_fGate = 0.9;
			int m_iVelocity = 90;
		};
		using Lines = std::vector<const CSourceText::SLine*>;

		bool Play(const CSourceText& text, const Lines& lines, bool drums, int transpose, int depth, SPlayState& state,
		          STrack& track);
		bool PlayWord(const CSourceText& text, int line, const std::string& word, bool drums, int transpose, int depth,
		              SPlayState& state, STrack& track);

		std::map<std::string, Lines> m_Patterns;
	};
} // namespace soundgen
